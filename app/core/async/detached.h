#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QString>

#include <exception>

namespace zelmo {

namespace detail {
void logDetachedFailure(const QString& label, const QString& text);

// Told of every failure logged above, after it is logged. The test programs set it, so that a
// background task that fails fails the case; the client sets none.
using DetachedFailureHook = void (*)(const QString& label, const QString& text);
void setDetachedFailureHook(DetachedFailureHook hook);

template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logDetachedFailure(label, QString::fromUtf8(e.what()));
    } catch (...) {
        logDetachedFailure(label, QStringLiteral("unknown exception"));
    }
}
}  // namespace detail

// Runs a task without awaiting it. The task keeps running after this returns; any exception
// it throws is caught and logged under the label, never propagated.
template <typename T>
void detached(QCoro::Task<T> task, QString label)
{
    detail::runDetached(std::move(task), std::move(label));
}

}  // namespace zelmo
