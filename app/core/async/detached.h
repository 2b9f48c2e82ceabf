#pragma once

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QString>

#include <exception>

namespace zelmo {

namespace detail {
void logDetachedFailure(const QString& label, const QString& text, quint64 origin);

// Told of every task detached() starts, of each one's end, and of every failure logged below,
// after it is logged. The test programs set them, so that a background task that fails fails the
// case that started it (its origin, from the start hook) and a case's end waits for its tasks;
// the client sets none.
struct DetachedHooks {
    quint64 (*started)() = nullptr;
    void (*ended)(quint64 origin) = nullptr;
    void (*failed)(const QString& label, const QString& text, quint64 origin) = nullptr;
};
void setDetachedHooks(DetachedHooks hooks);
quint64 detachedStarted();
void detachedEnded(quint64 origin);

template <typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString label, quint64 origin)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logDetachedFailure(label, QString::fromUtf8(e.what()), origin);
    } catch (...) {
        logDetachedFailure(label, QStringLiteral("unknown exception"), origin);
    }
    detachedEnded(origin);
}
}  // namespace detail

// Runs a task without awaiting it. The task keeps running after this returns; any exception
// it throws is caught and logged under the label, never propagated.
template <typename T>
void detached(QCoro::Task<T> task, QString label)
{
    const quint64 origin = detail::detachedStarted();
    detail::runDetached(std::move(task), std::move(label), origin);
}

}  // namespace zelmo
