#pragma once

#include "support/await_task.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

namespace zelmo::test {

// The failure of type E a task ends with; any other outcome fails the test.
template <typename E, typename T>
E failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other failure: " << e.what();
        throw;
    }
    ADD_FAILURE() << "no failure";
    throw std::logic_error("no failure");
}

}  // namespace zelmo::test
