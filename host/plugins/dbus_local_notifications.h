#pragma once

#include "core/platform/local_notifications.h"

#include <QHash>
#include <QObject>

namespace zelmo {

// Local notifications through the desktop's notification service on the session bus; without
// a session bus (or the service) notifications are dropped.
class DbusLocalNotifications : public QObject, public LocalNotifications {
    Q_OBJECT
public:
    DbusLocalNotifications();

    QCoro::Task<bool> initialize() override;
    QCoro::Task<> show(int id, QString title, QString body, QString payload, QString channelId) override;
    Broadcast<QString>& taps() override { return m_taps; }

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    bool m_available = false;
    bool m_connected = false;
    QHash<uint, QString> m_payloads;  // notification id given by the service -> payload
    Broadcast<QString> m_taps;
};

}  // namespace zelmo
