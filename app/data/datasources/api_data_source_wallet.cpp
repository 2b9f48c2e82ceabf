// Wallet, notifications and the push token.
#include "data/datasources/api_support.h"

#include "core/platform/device_info.h"
#include "core/platform/plugin_registry.h"

namespace zelmo {

using namespace api;

QCoro::Task<Wallet> ApiDataSource::getUserWallet()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/wallet")));
    co_return Wallet::fromJson(answer::requireObject(answer::dataOrBody(r.data)));
}

QCoro::Task<QList<WalletTransaction>> ApiDataSource::getTransactions(qint64 month, qint64 year)
{
    auto client = m_client;
    const QueryParams query{{QStringLiteral("year"), QString::number(year)},
                            {QStringLiteral("month"), QString::number(month)}};
    const HttpResponse r = co_await client->get(url(QStringLiteral("/wallet/transactions")), query);
    co_return answer::readEach<WalletTransaction>(answer::listOrEmpty(r.data), &WalletTransaction::fromJson);
}

QCoro::Task<QString> ApiDataSource::initRobokassaPayment(qint64 coins)
{
    auto client = m_client;
    const Json body = object({{"coins", coins}});
    const HttpResponse r = co_await client->post(url(QStringLiteral("/wallet/robokassa/init")), body);
    co_return answer::requireText(answer::member(answer::requireObject(answer::data(r.data)), "payment_url"));
}

QCoro::Task<QList<AppNotification>> ApiDataSource::getNotifications()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/notifications")));
    co_return answer::readEach<AppNotification>(answer::listOrEmpty(r.data), &AppNotification::fromJson);
}

QCoro::Task<qint64> ApiDataSource::getNotificationUnreadCount()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/notifications/unread-count")));
    const Json data = answer::requireObject(answer::data(r.data));
    co_return answer::truncatedNumberOr(answer::member(data, "count"), 0);
}

QCoro::Task<> ApiDataSource::markNotificationRead(qint64 notificationId)
{
    auto client = m_client;
    co_await client->put(url(QStringLiteral("/notifications/") + seg(notificationId) + QStringLiteral("/read")));
}

QCoro::Task<> ApiDataSource::markAllNotificationsRead()
{
    auto client = m_client;
    co_await client->put(url(QStringLiteral("/notifications/read")));
}

QCoro::Task<> ApiDataSource::deleteNotification(qint64 notificationId)
{
    auto client = m_client;
    co_await client->del(url(QStringLiteral("/notifications/") + seg(notificationId)));
}

QCoro::Task<> ApiDataSource::deleteAllNotifications()
{
    auto client = m_client;
    co_await client->del(url(QStringLiteral("/notifications")));
}

QCoro::Task<> ApiDataSource::registerPushToken(QString token)
{
    auto client = m_client;
    const QString platform = PluginRegistry::instance().get<DeviceInfo>()->platformKey();
    const Json body = object({{"token", json::str(token)}, {"platform", json::str(platform)}});
    co_await client->post(url(QStringLiteral("/push/token")), body);
}

}  // namespace zelmo
