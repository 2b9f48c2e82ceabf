#pragma once
// Drives a store task the way a caller's co_await does: a task that finished while it was started
// hands over its value at once. test::awaitTask always builds a nested event loop and quits it,
// which wakes the loop through a system call on every call, a cost no caller in the program pays.
// A task that is still running is waited for in a nested loop, as awaitTask does.

#include "support/await_task.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace zelmo::bench {

template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto outer = test::detail::captureVoid(std::move(task), &error);
        if (!outer.isReady())
            test::awaitTask(std::move(outer));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto outer = test::detail::captureOutcome(std::move(task), &value, &error);
        if (!outer.isReady())
            test::awaitTask(std::move(outer));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

}  // namespace zelmo::bench
