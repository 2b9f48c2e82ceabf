#pragma once

#include <gtest/gtest.h>

namespace zelmo::test {

// A failure logged by detached() fails the case that started the task, when it comes before that
// case's end (settling after it included): a background task that fails is a fault no assertion
// sees. A case that provokes one on purpose is named, with its label and why, in the allow-list
// of detached_failures.cpp. The listener is appended before the settling one, so that it ends
// after it.
::testing::TestEventListener* failOnDetachedFailures();

// Part of settling after a case: runs the event loop until every task the case started through
// detached() has ended, or the time runs out, so that a task that fails a little after its case
// still fails that case, even when it is the last one the program runs.
void settleCaseTasks(int timeoutMs);

// Failures no running case can take, each printed: of a task whose case had ended (named), or
// started outside any case, that the allow-list does not name. main fails the program when
// there are any; no other case is ever blamed.
int detachedFailuresOutsideCases();

// At the program's end: waits until every task detached() started has ended, or the time is up.
// A case's own settling gives up sooner, and a slow machine may still be finishing one.
void settleAllTasks(int timeoutMs);

// Tasks started through detached() that have not ended, each origin printed with its case. A
// task still suspended when the program ends would have failed or written after every check;
// main fails the program when there are any.
int detachedTasksStillRunning();

}  // namespace zelmo::test
