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

}  // namespace zelmo::test
