#include "core/async/detached.h"

#include <atomic>

namespace zelmo::detail {

namespace {
std::atomic<DetachedFailureHook> g_failureHook{nullptr};
}  // namespace

void logDetachedFailure(const QString& label, const QString& text)
{
    qWarning().noquote() << "[" + label + "] failed:" << text;
    if (const DetachedFailureHook hook = g_failureHook.load())
        hook(label, text);
}

void setDetachedFailureHook(DetachedFailureHook hook)
{
    g_failureHook.store(hook);
}

}  // namespace zelmo::detail
