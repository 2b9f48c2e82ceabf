/*
 * Shows desktop notifications over the session bus and reports taps on them. initialize() asks the
 * bus whether a notification server is present and, the first time one is, subscribes to its
 * signals; show() does nothing unless the latest answer was yes. The id the server returns is
 * stored with the payload, and a default action on that id takes the payload out and publishes it.
 */
#include "dbus_local_notifications.h"

#include "core/async/guard.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace zelmo {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kMaxRemembered = 200;
constexpr int kAskTimeoutMs = 3000;
}  // namespace

DbusLocalNotifications::DbusLocalNotifications() = default;

QCoro::Task<bool> DbusLocalNotifications::initialize()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        m_available = false;
        co_return false;
    }
    // Asked without blocking: a stuck bus must not freeze the window.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << kService;
    // This object may be destroyed while the answer is awaited, so the guard is tested before a
    // member is touched again.
    auto alive = guard(this);
    QDBusPendingCallWatcher watcher(bus.asyncCall(ask, kAskTimeoutMs));
    // An answer that is already there is read directly; waiting for its signal could then wait for
    // one that has passed.
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (!alive)
        co_return false;
    const QDBusPendingReply<bool> owned = watcher;
    m_available = !owned.isError() && owned.value();
    // Repeated calls refresh m_available but subscribe only once.
    if (m_available && !m_connected) {
        m_connected = true;
        bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onNotificationClosed(uint, uint)));
    }
    const bool available = m_available;
    co_return available;
}

QCoro::Task<> DbusLocalNotifications::show(int, QString title, QString body, QString payload, QString)
{
    if (!m_available)
        co_return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The exact types matter, as they form the D-Bus signature susssasa{sv}i. Id 0 asks for a new
    // notification instead of replacing one, "default" is the action key onActionInvoked()
    // accepts, and -1 leaves the expiry to the server.
    call << QStringLiteral("Zelmo") << uint(0) << QStringLiteral("zelmo") << title << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap{} << int(-1);
    // The coroutine returns without waiting for the reply, so its caller does not learn of an
    // error. The watcher is a child of this object and goes with it if no reply comes first.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, payload](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        if (reply.isError())
            return;
        // With 200 payloads stored, the next reply clears them all before adding its own; taps on
        // those older notifications are then ignored.
        if (m_payloads.size() >= kMaxRemembered)
            m_payloads.clear();
        m_payloads.insert(reply.value(), payload);
    });
    co_return;
}

void DbusLocalNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != QLatin1String("default"))
        return;
    const auto it = m_payloads.find(id);
    if (it == m_payloads.end())
        return;
    // Copied before the erase invalidates the iterator, and erased before publishing, so a second
    // action on the same id finds nothing.
    const QString payload = it.value();
    m_payloads.erase(it);
    m_taps.publish(payload);
}

void DbusLocalNotifications::onNotificationClosed(uint id, uint)
{
    // A tap reports its action before the close; keep nothing after that.
    m_payloads.remove(id);
}

}  // namespace zelmo
