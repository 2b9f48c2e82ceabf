#include "presentation/pages/chat/chat_routes.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat_moderation/chat_moderation_page.h"
#include "presentation/pages/chat_info/page_navigator.h"
#include "presentation/pages/chats/chats_navigator.h"

#include <QVariantMap>

namespace zelmo {

namespace {

QString chatLocation(const QString& chatId, const char* child)
{
    return QStringLiteral("/chats/") + encodeRouteValue(chatId) + QLatin1Char('/') + QLatin1String(child);
}

// The pane's state of a page under one chat.
RouteState chatPageState(const QString& chatId, const QString& location, const char* name, const char* pattern)
{
    RouteState s;
    s.location = s.path = location;
    s.name = QLatin1String(name);
    s.fullPattern = QLatin1String(pattern);
    s.pathParameters.insert(QStringLiteral("chatId"), chatId);
    return s;
}

}  // namespace

ChatRoutes::ChatRoutes(const ChatSession& session, std::shared_ptr<AppNavigator> navigator, QObject* parent)
    : QObject(parent), m_session(session), m_nav(std::move(navigator))
{
}

void ChatRoutes::closeChat()
{
    if (m_nav->isWide())
        m_nav->clearSelection();
    else if (m_nav->canPop())
        m_nav->pop();
    else
        m_nav->go(QStringLiteral("/chats"));
}

void ChatRoutes::closeDeletedChat(bool inPane)
{
    if (inPane)
        m_nav->clear();
    else
        m_nav->go(QStringLiteral("/chats"));
}

void ChatRoutes::openDirectChat(const QString& chatId, const QString& title, bool inPane)
{
    if (inPane)
        m_nav->replaceWith(Pages::chat, chatRouteState(chatId, title), chatId);
    else
        m_nav->go(QStringLiteral("/chats/") + encodeRouteValue(chatId), title);
}

void ChatRoutes::openChatInfo()
{
    const QString chat = m_session.chatId.value_or(m_session.args.chatId);
    if (m_nav->isWide()) {
        const RouteState s = chatPageState(chat, chatLocation(chat, "info"), "chat-info", "/chats/:chatId/info");
        detached(m_nav->pushOnTop(Pages::chatInfo, s), QStringLiteral("chat info"));
    } else {
        m_nav->goNamed(QStringLiteral("chat-info"), {{QStringLiteral("chatId"), chat}});
    }
}

void ChatRoutes::openLeaderboard()
{
    const QString chat = m_session.targetChatId();
    const QString location = chatLocation(chat, "info/leaderboard");
    if (m_nav->isWide()) {
        const RouteState s = chatPageState(chat, location, "chat-leaderboard", "/chats/:chatId/info/leaderboard");
        detached(m_nav->pushOnTop(Pages::chatLeaderboard, s), QStringLiteral("leaderboard"));
    } else {
        detached(m_nav->push(location, {}), QStringLiteral("leaderboard"));
    }
}

void ChatRoutes::openModeration(const QString& targetUsername)
{
    const QString chat = m_session.targetChatId();
    const QString location = chatLocation(chat, "moderation");
    // The page reads its typed arguments: the viewer's rights and, from a message, its author.
    ChatModerationArguments arguments{m_session.actions, std::nullopt};
    if (!targetUsername.isEmpty())
        arguments.targetUsername = targetUsername;
    std::any extra = std::move(arguments);
    if (m_nav->isWide()) {
        RouteState s = chatPageState(chat, location, "chat-moderation", "/chats/:chatId/moderation");
        s.extra = std::move(extra);
        detached(awaitModeration(m_nav->pushOnTop(Pages::chatModeration, s)), QStringLiteral("moderation"));
    } else {
        detached(awaitModeration(m_nav->push(location, std::move(extra))), QStringLiteral("moderation"));
    }
}

QCoro::Task<> ChatRoutes::awaitModeration(QCoro::Task<std::any> pushed)
{
    auto alive = guard(this);
    const std::any result = co_await std::move(pushed);
    const bool* changed = std::any_cast<bool>(&result);
    if (alive && changed && *changed)
        Q_EMIT moderated();
}

void ChatRoutes::openUser(const QString& username, QVariantMap extra, bool extraOnRouter)
{
    extra.insert(QStringLiteral("fromChatId"), m_session.chatId.value_or(m_session.args.chatId));
    if (m_session.args.title)
        extra.insert(QStringLiteral("fromChatName"), *m_session.args.title);
    if (m_nav->isWide()) {
        RouteState s = userRouteState(username);
        s.extra = extra;
        detached(m_nav->pushOnTop(Pages::userProfile, s), QStringLiteral("profile"));
    } else {
        const QString location = QStringLiteral("/users/") + encodeRouteValue(username);
        detached(m_nav->push(location, extraOnRouter ? std::any(extra) : std::any()), QStringLiteral("profile"));
    }
}

void ChatRoutes::openProfile(const Message& message)
{
    const auto& sender = message.sender();
    if (!sender || !sender->username() || sender->username()->isEmpty())
        return;
    QVariantMap extra;
    const auto put = [&extra](const char* key, const std::optional<QString>& value) {
        if (value)
            extra.insert(QString::fromLatin1(key), *value);
    };
    put("name", sender->name());
    put("avatarEmoji", sender->avatarEmoji());
    put("avatarColor", sender->avatarColor());
    put("bio", sender->bio());
    extra.insert(QStringLiteral("userId"), sender->id());
    openUser(*sender->username(), std::move(extra), true);
}

void ChatRoutes::openPeerProfile()
{
    if (!m_session.peerUsername || m_session.peerUsername->isEmpty()) {
        openChatInfo();
        return;
    }
    QVariantMap extra;
    if (m_session.peerId)
        extra.insert(QStringLiteral("userId"), *m_session.peerId);
    // On the router the page loads the peer itself.
    openUser(*m_session.peerUsername, std::move(extra), false);
}

void ChatRoutes::openEventMap()
{
    const QString chat = m_session.chatId.value_or(m_session.args.chatId);
    if (m_nav->isWide())
        detached(m_nav->pushOnTop(Pages::chatMap, chatChildRouteState(chat, QStringLiteral("info/map"), QStringLiteral("chat-map"))),
                 QStringLiteral("chat map"));
    else
        detached(m_nav->push(chatLocation(chat, "info/map"), {}), QStringLiteral("chat map"));
}

void ChatRoutes::openPoint(qint64 pointId)
{
    const QString id = QString::number(pointId);
    if (m_nav->isWide())
        detached(m_nav->pushOnTop(Pages::pointDetails, pointRouteState(id)), QStringLiteral("point"));
    else
        detached(m_nav->push(QStringLiteral("/point/") + id, {}), QStringLiteral("point"));
}

}  // namespace zelmo
