// Wallet, notifications and the push token.
#include "data/datasources/api_support.h"

#include "core/platform/device_info.h"

namespace zelmo {

using namespace api;

QCoro::Task<Wallet> ApiDataSource::getUserWallet()
{
    const HttpResponse r = co_await get(QStringLiteral("/wallet"));
    co_return Wallet::fromJson(json::asObject(answer::dataOrBody(r.data)));
}

QCoro::Task<QList<WalletTransaction>> ApiDataSource::getTransactions(qint64 month, qint64 year)
{
    const QueryParams query{{QStringLiteral("year"), QString::number(year)},
                            {QStringLiteral("month"), QString::number(month)}};
    const HttpResponse r = co_await get(QStringLiteral("/wallet/transactions"), query);
    co_return answer::readEach<WalletTransaction>(answer::listOrEmpty(r.data), &WalletTransaction::fromJson);
}

QCoro::Task<QString> ApiDataSource::initRobokassaPayment(qint64 coins)
{
    const Json body = object({{"coins", coins}});
    const HttpResponse r = co_await post(QStringLiteral("/wallet/robokassa/init"), body);
    co_return json::asString(answer::member(json::asObject(answer::data(r.data)), "payment_url"));
}

QCoro::Task<QList<AppNotification>> ApiDataSource::getNotifications()
{
    const HttpResponse r = co_await get(QStringLiteral("/notifications"));
    co_return answer::readEach<AppNotification>(answer::listOrEmpty(r.data), &AppNotification::fromJson);
}

QCoro::Task<qint64> ApiDataSource::getNotificationUnreadCount()
{
    const HttpResponse r = co_await get(QStringLiteral("/notifications/unread-count"));
    const Json data = json::asObject(answer::data(r.data));
    co_return answer::truncatedNumberOr(answer::member(data, "count"), 0);
}

QCoro::Task<> ApiDataSource::markNotificationRead(qint64 notificationId)
{
    co_await put(QStringLiteral("/notifications/") + seg(notificationId) + QStringLiteral("/read"));
}

QCoro::Task<> ApiDataSource::markAllNotificationsRead()
{
    co_await put(QStringLiteral("/notifications/read"));
}

QCoro::Task<> ApiDataSource::deleteNotification(qint64 notificationId)
{
    co_await del(QStringLiteral("/notifications/") + seg(notificationId));
}

QCoro::Task<> ApiDataSource::deleteAllNotifications()
{
    co_await del(QStringLiteral("/notifications"));
}

QCoro::Task<> ApiDataSource::registerPushToken(QString token)
{
    const QString platform = m_device->platformKey();
    const Json body = object({{"token", json::str(token)}, {"platform", json::str(platform)}});
    co_await post(QStringLiteral("/push/token"), body);
}

}  // namespace zelmo
