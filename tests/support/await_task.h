#pragma once
// QCoro::waitFor never returns when the task throws (its helper skips the loop's quit), and it
// needs a default-constructible result. awaitTask runs the task in a nested loop and returns
// its value or rethrows its exception.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace zelmo::test {

namespace detail {
template <typename T>
QCoro::Task<> captureOutcome(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* error)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
}

inline QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr* error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        QCoro::waitFor(detail::captureOutcome(std::move(task), &value, &error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}

}  // namespace zelmo::test
