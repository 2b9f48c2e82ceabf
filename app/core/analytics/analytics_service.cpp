/*
 * Forwards events and the user id to the installed back-end, and does nothing while none is set.
 * The sign-up and login events pass through logEvent, so its null check and its catch blocks cover
 * them as well. A failure ends as one debug line naming the call.
 */
#include "core/analytics/analytics_service.h"

#include <QDebug>

#include <exception>

namespace zelmo {

namespace {

void logSwallowed(const char* what, const QString& reason)
{
    qDebug().noquote() << "AnalyticsService:" << what << "failed:" << reason;
}

QVariantMap emailMethod()
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("method"), QStringLiteral("email"));
    return parameters;
}

}  // namespace

AnalyticsService& AnalyticsService::instance()
{
    static AnalyticsService service;
    return service;
}

// Nothing here suspends, so the back-end is in place when the call returns; co_return only makes
// the body a coroutine.
QCoro::Task<> AnalyticsService::init(std::shared_ptr<AnalyticsBackend> backend)
{
    m_backend = std::move(backend);
    co_return;
}

QCoro::Task<> AnalyticsService::logEvent(QString name, QVariantMap parameters)
{
    auto backend = m_backend;  // the service outlives the call; the back-end is held for it
    if (!backend)
        co_return;
    try {
        co_await backend->logEvent(std::move(name), std::move(parameters));
    } catch (const std::exception& e) {
        logSwallowed("logEvent", QString::fromUtf8(e.what()));
    } catch (...) {
        logSwallowed("logEvent", QStringLiteral("unknown"));
    }
}

QCoro::Task<> AnalyticsService::logSignUp()
{
    co_await logEvent(QStringLiteral("sign_up"), emailMethod());
}

QCoro::Task<> AnalyticsService::logLogin()
{
    co_await logEvent(QStringLiteral("login"), emailMethod());
}

QCoro::Task<> AnalyticsService::setUserId(std::optional<QString> id)
{
    // As in logEvent, the local copy keeps the back-end alive if setBackend replaces it during the
    // await.
    auto backend = m_backend;
    if (!backend)
        co_return;
    try {
        co_await backend->setUserId(std::move(id));
    } catch (const std::exception& e) {
        logSwallowed("setUserId", QString::fromUtf8(e.what()));
    } catch (...) {
        logSwallowed("setUserId", QStringLiteral("unknown"));
    }
}

}  // namespace zelmo
