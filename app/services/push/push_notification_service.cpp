/*
 * Registers the push token and turns push messages into pages opened on the router. init goes from
 * permission through listener set-up to sending the token, and setUpListeners connects the three
 * message streams. A foreground message becomes a local notification that carries the message data
 * in its payload; a tap decodes it again, so the encoder and decoder must stay inverses. Taps,
 * opened messages and the initial message all end in navigateFromData. After an await, members are
 * touched only once the guard has been checked.
 */
#include "services/push/push_notification_service.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_router.h"
#include "core/navigation/routes.h"
#include "core/platform/local_notifications.h"

#include <QUrl>

namespace zelmo {

namespace {

// The encoded text is plain ASCII, so reading it as Latin-1 loses nothing.
QString encodePart(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decodePart(QString text)
{
    // This must come before the percent decoding: "a%2Bb+c" becomes "a+b c", while the other order
    // would turn the encoded plus into a space too.
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

}  // namespace

// QMap iterates in key order, so equal data gives an equal payload: chat_id "7" and type "a&b"
// give "chat_id=7&type=a%26b". An empty map gives an empty payload, which onLocalNotificationTap
// ignores.
QString encodePushPayload(const QMap<QString, QString>& data)
{
    QStringList pairs;
    for (auto it = data.begin(); it != data.end(); ++it)
        pairs << encodePart(it.key()) + QLatin1Char('=') + encodePart(it.value());
    return pairs.join(QLatin1Char('&'));
}

QMap<QString, QString> decodePushPayload(const QString& payload)
{
    QMap<QString, QString> data;
    for (const QString& pair : payload.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Splitting at the first "=" before decoding keeps a later "=" in the value: "a=b=c" is
        // key "a" with value "b=c". A pair without "=" is a key with an empty value.
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString key = decodePart(eq < 0 ? pair : pair.left(eq));
        const QString value = eq < 0 ? QString() : decodePart(pair.mid(eq + 1));
        // The first of several equal keys wins, so "a=1&a=2" gives "1".
        if (!data.contains(key))
            data.insert(key, value);
    }
    return data;
}

// A known chat or point type without its id leads nowhere; it does not fall back to the
// notifications page. That page is for types matched by none of the branches, so a new type lands
// there until it gets a branch.
QString pushNavigationLocation(const QMap<QString, QString>& data)
{
    const QString type = data.value(QStringLiteral("type"));
    if (type.isEmpty())
        return {};
    const QString chatId = data.value(QStringLiteral("chat_id"));
    const QString pointId = data.value(QStringLiteral("point_id"));
    const QString messageId = data.value(QStringLiteral("message_id"));
    if (type == QLatin1String("reply_in_chat")) {
        if (chatId.isEmpty())
            return {};
        ChatScreenArguments arguments;
        arguments.chatId = chatId;
        if (!messageId.isEmpty())
            arguments.messageId = messageId;
        return routes::chat(std::move(arguments)).state.location;
    }
    static const QStringList chatTypes{QStringLiteral("square_attack"), QStringLiteral("square_captured"),
                                       QStringLiteral("square_lost"), QStringLiteral("message_reported")};
    if (chatTypes.contains(type))
        return chatId.isEmpty() ? QString() : routes::chat(chatId, QString()).state.location;
    static const QStringList pointTypes{QStringLiteral("checkin_at_point"), QStringLiteral("point_expiring_week"),
                                        QStringLiteral("point_expiring_day"), QStringLiteral("point_expiring_today")};
    if (pointTypes.contains(type))
        return pointId.isEmpty() ? QString() : routes::pointDetails(pointId).state.location;
    if (type == QLatin1String("vantle_invite_reward") || type == QLatin1String("commission_earned"))
        return routes::wallet().state.location;
    return routes::notifications().state.location;
}

PushNotificationService::PushNotificationService(std::shared_ptr<PushMessaging> messaging,
                                                 std::shared_ptr<LocalNotifications> notifications, AppRouter& router,
                                                 QObject* parent)
    : QObject(parent), m_messaging(std::move(messaging)), m_notifications(std::move(notifications)), m_router(router)
{
}

PushNotificationService::~PushNotificationService() = default;

QCoro::Task<> PushNotificationService::init(TokenSender sendToken)
{
    auto alive = guard(this);
    try {
        // No background handler: this platform delivers nothing while the client is closed.
        auto messaging = m_messaging;
        const bool granted = co_await messaging->requestPermission();
        if (!alive || !granted)
            co_return;
        // The first call to get here sets up the listeners; overlapping calls skip it.
        if (!m_setUpStarted) {
            // Set before the await, so a second init that runs while the first is suspended skips
            // the set-up and goes on to the token.
            m_setUpStarted = true;
            try {
                co_await setUpListeners();
            } catch (...) {
                // A later call tries again.
                if (alive) {
                    m_setUpStarted = false;
                    // Set-up may have failed after some listeners were attached; without clearing
                    // them, the next try would attach them twice and handle each message twice.
                    m_listenerSubscriptions.clear();
                }
                throw;
            }
            if (!alive)
                co_return;
        }
        // Read and set with no await in between, so of overlapping calls only one sees true.
        const bool firstPastPermission = !m_tokenRefreshListening;
        m_tokenRefreshListening = true;
        const std::optional<QString> token = co_await messaging->token();
        if (!alive)
            co_return;
        if (token && sendToken) {
            try {
                const QString& value = *token;
                co_await sendToken(value);
            } catch (...) {
                // A failed send is caught here so that the call still goes on to the refresh
                // listener below.
                qCWarning(lcShell).noquote() << "Sending the push token failed:" << currentExceptionText();
            }
            if (!alive)
                co_return;
        }
        if (firstPastPermission && sendToken) {
            // The lambda holds its own copy of the sender because it outlives this coroutine. The
            // subscription is kept apart from m_listenerSubscriptions, which a failed set-up
            // clears.
            m_subscriptions.push_back(messaging->tokenRefreshed().listen([sendToken](const QString& fresh) {
                detached(sendToken(fresh), QStringLiteral("push token refresh"));
            }));
        }
    } catch (...) {
        // Every failure ends the call without a message.
        qCWarning(lcShell).noquote() << "Push registration failed:" << currentExceptionText();
    }
}

QCoro::Task<> PushNotificationService::setUpListeners()
{
    auto alive = guard(this);
    // Local shared pointers keep both objects alive across the awaits, even if the service is
    // destroyed meanwhile.
    auto notifications = m_notifications;
    auto messaging = m_messaging;
    co_await notifications->initialize();
    if (!alive)
        co_return;
    m_listenerSubscriptions.push_back(
        notifications->taps().listen([this](const QString& payload) { onLocalNotificationTap(payload); }));
    m_listenerSubscriptions.push_back(messaging->foregroundMessages().listen(
        [this](const PushMessage& message) { detached(showForeground(message), QStringLiteral("foreground push")); }));
    m_listenerSubscriptions.push_back(
        messaging->openedMessages().listen([this](const PushMessage& message) { navigateFromData(message.data); }));
    // Asked for after the listeners are attached, so messages that arrive during this await are
    // already handled.
    const std::optional<PushMessage> initial = co_await messaging->initialMessage();
    if (!alive)
        co_return;
    if (initial)
        navigateFromData(initial->data);
    // Reached only when every step has succeeded, unlike m_setUpStarted, which is true while the
    // set-up is still running.
    m_listenersSetUp = true;
}

// Takes the message by value because the coroutine runs detached and can outlive the reference its
// listener was given. No member is used after the await, so no guard is needed.
QCoro::Task<> PushNotificationService::showForeground(PushMessage message)
{
    // A data-only message has no notification part to show.
    if (message.title.isEmpty() && message.body.isEmpty())
        co_return;
    auto notifications = m_notifications;
    const int id = m_nextNotificationId++;
    const QString payload = encodePushPayload(message.data);
    co_await notifications->show(id, message.title, message.body, payload, channelId);
}

void PushNotificationService::onLocalNotificationTap(const QString& payload)
{
    if (payload.isEmpty())
        return;
    navigateFromData(decodePushPayload(payload));
}

// An empty location means the data leads nowhere, and the router is left alone.
void PushNotificationService::navigateFromData(const QMap<QString, QString>& data)
{
    const QString location = pushNavigationLocation(data);
    if (!location.isEmpty())
        detached(m_router.push(location), QStringLiteral("push navigation"));
}

}  // namespace zelmo
