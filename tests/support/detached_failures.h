#pragma once

#include <gtest/gtest.h>

namespace zelmo::test {

// A failure logged by detached() fails the case it was logged in (settling after it included):
// a background task that fails is a fault no assertion sees. A case that provokes one on purpose
// is named, with its label and why, in the allow-list of detached_failures.cpp.
// The listener is appended before the settling one, so that it ends after it.
::testing::TestEventListener* failOnDetachedFailures();

// Failures logged outside any case (before the first, between cases, at exit) that the
// allow-list does not name, each printed; main fails the program when there are any.
int detachedFailuresOutsideCases();

}  // namespace zelmo::test
