#pragma once

#include <QCoro/QCoroTask>

#include <any>
#include <optional>

namespace zelmo {

// What an awaited page, dialog or sheet was closed with, as the type its caller expects: nothing
// when it went away without a value, or with a value of another type.
template <typename R>
QCoro::Task<std::optional<R>> resultAs(QCoro::Task<std::any> closed)
{
    const std::any result = co_await std::move(closed);
    if (const R* value = std::any_cast<R>(&result))
        co_return *value;
    co_return std::nullopt;
}

}  // namespace zelmo
