#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zelmo::test {

// QCoro::waitFor for tasks that may throw: waitFor alone never returns when the task fails,
// so the failure is carried out of the nested loop and rethrown here.
namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> catchingVoid(QCoro::Task<> task, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
}  // namespace detail

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    auto error = std::make_shared<std::exception_ptr>();
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::catchingVoid(std::move(task), error));
        if (*error)
            std::rethrow_exception(*error);
    } else {
        std::optional<T> result = QCoro::waitFor(detail::catching(std::move(task), error));
        if (*error)
            std::rethrow_exception(*error);
        return std::move(*result);
    }
}

}  // namespace zelmo::test
