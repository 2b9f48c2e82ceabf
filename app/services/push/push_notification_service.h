#pragma once

#include "core/platform/push_messaging.h"
#include "core/stream/subscription.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zelmo {

class AppRouter;
class LocalNotifications;

// The data of a push message packed as a local notification's payload: key=value pairs joined
// by "&", keys and values percent-encoded so "&", "=", "+" and "%" come back as they were.
QString encodePushPayload(const QMap<QString, QString>& data);
// Reads a payload as a query string: pairs at "&", key and value at the first "=", "+" as a
// space, percent escapes decoded.
QMap<QString, QString> decodePushPayload(const QString& payload);

// Where a push message's data leads (pushed on the router); empty when nowhere.
QString pushNavigationLocation(const QMap<QString, QString>& data);

// Push messages after sign-in: asks for permission, shows foreground messages as local
// notifications, opens the matching page on a tap and registers the push token with the server.
class PushNotificationService : public QObject {
    Q_OBJECT
public:
    // Sends a push token to the server (POST /api/push/token).
    using TokenSender = std::function<QCoro::Task<>(QString token)>;

    PushNotificationService(std::shared_ptr<PushMessaging> messaging, std::shared_ptr<LocalNotifications> notifications,
                            AppRouter& router, QObject* parent = nullptr);
    ~PushNotificationService() override;

    // Called on every signed-in state; listeners are set up once per process, the token is
    // registered on every call that has permission. Failures end the call silently.
    QCoro::Task<> init(TokenSender sendToken);

    bool listenersSetUp() const { return m_listenersSetUp; }

    static inline const QString channelId = QStringLiteral("zelmo_high");
    static inline const QString channelName = QStringLiteral("Zelmo Notifications");

private:
    QCoro::Task<> setUpListeners();
    QCoro::Task<> showForeground(PushMessage message);
    void onLocalNotificationTap(const QString& payload);
    void navigateFromData(const QMap<QString, QString>& data);

    std::shared_ptr<PushMessaging> m_messaging;
    std::shared_ptr<LocalNotifications> m_notifications;
    AppRouter& m_router;
    bool m_setUpStarted = false;
    bool m_listenersSetUp = false;
    bool m_tokenRefreshListening = false;
    int m_nextNotificationId = 1;
    std::vector<Subscription> m_listenerSubscriptions;
    std::vector<Subscription> m_subscriptions;
};

}  // namespace zelmo
