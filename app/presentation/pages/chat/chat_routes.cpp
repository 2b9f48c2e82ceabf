/*
 * Decides where the links of the chat screen open and asks the navigator for it. Where width
 * matters it is read at the moment of the call, so a resized window changes where the next page
 * goes; the methods with inPane follow what the caller passes instead. Pages are pushed as
 * detached tasks, so callers return at once. Only the moderation page's result is used, and it
 * comes back as the moderated signal.
 */
#include "presentation/pages/chat/chat_routes.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat_moderation/chat_moderation_page.h"

namespace zelmo {

ChatRoutes::ChatRoutes(const ChatSession& session, std::shared_ptr<AppNavigator> navigator, QObject* parent)
    : QObject(parent), m_session(session), m_nav(std::move(navigator))
{
}

void ChatRoutes::closeChat()
{
    if (m_nav->isWide())
        m_nav->clearSelection();
    else
        leave();
}

void ChatRoutes::leave()
{
    if (m_nav->canPop())
        m_nav->pop();
    else
        m_nav->goTo(routes::chats());
}

void ChatRoutes::closeDeletedChat(bool inPane)
{
    if (inPane)
        m_nav->clear();
    else
        m_nav->goTo(routes::chats());
}

void ChatRoutes::openDirectChat(const QString& chatId, const QString& title, bool inPane)
{
    if (inPane)
        m_nav->replacePane(routes::chat(chatId, title), chatId);
    else
        m_nav->goTo(routes::chat(chatId, title));
}

void ChatRoutes::openChatInfo()
{
    // Until the session has a chat id of its own, the one the screen was opened with stands in.
    const QString chat = m_session.chatId.value_or(m_session.args.chatId);
    if (m_nav->isWide())
        detached(m_nav->pushOnPane(routes::chatInfo(chat)), QStringLiteral("chat info"));
    else
        m_nav->goTo(routes::chatInfo(chat));
}

void ChatRoutes::openLeaderboard()
{
    detached(m_nav->openOver(routes::chatLeaderboard(m_session.targetChatId())), QStringLiteral("leaderboard"));
}

void ChatRoutes::openModeration(const QString& targetUsername)
{
    // The page reads its typed arguments: the viewer's rights and, from a message, its author.
    ChatModerationArguments arguments{m_session.actions, std::nullopt};
    // An empty name leaves the target as nullopt, so the page gets no target rather than an empty
    // one.
    if (!targetUsername.isEmpty())
        arguments.targetUsername = targetUsername;
    auto pushed = m_nav->openOver(routes::chatModeration(m_session.targetChatId(), std::move(arguments)));
    detached(awaitModeration(std::move(pushed)), QStringLiteral("moderation"));
}

QCoro::Task<> ChatRoutes::awaitModeration(QCoro::Task<std::optional<bool>> pushed)
{
    // The guard is taken before the wait because this object may be destroyed while the page is
    // open. A page closed without a result counts as no change.
    auto alive = guard(this);
    const std::optional<bool> changed = co_await std::move(pushed);
    if (alive && changed.value_or(false))
        Q_EMIT moderated();
}

void ChatRoutes::openUser(UserProfileArguments user)
{
    // A direct chat keeps no reputation of its own: the profile is not opened "from" it.
    if (!m_session.isDirect) {
        user.fromChatId = m_session.chatId.value_or(m_session.args.chatId);
        user.fromChatName = m_session.args.title;
    }
    // Built once before the branch, because the arguments are moved into it and cannot be read
    // again.
    const Destination to = routes::userProfile(std::move(user));
    if (m_nav->isWide())
        detached(m_nav->pushOnPane(to), QStringLiteral("profile"));
    else
        detached(m_nav->pushTo(to), QStringLiteral("profile"));
}

void ChatRoutes::openProfile(const Message& message)
{
    const auto& sender = message.sender();
    // Without a username the tap does nothing, unlike openPeerProfile, which can go by the id
    // alone.
    if (!sender || !sender->username() || sender->username()->isEmpty())
        return;
    UserProfileArguments user;
    user.username = *sender->username();
    user.name = sender->name();
    user.avatarEmoji = sender->avatarEmoji();
    user.avatarColor = sender->avatarColor();
    user.bio = sender->bio();
    user.userId = sender->id();
    openUser(std::move(user));
}

// The peer by id, on every width, with the card the chat's details gave; a peer without a
// username is found by the id alone.
void ChatRoutes::openPeerProfile()
{
    // Either a name or an id is enough for the profile; with neither, the chat's information opens
    // instead. A peer with id 7 and no username gives an empty username and userId 7.
    const bool named = m_session.peerUsername && !m_session.peerUsername->isEmpty();
    if (!named && !m_session.peerId) {
        openChatInfo();
        return;
    }
    UserProfileArguments user;
    user.username = m_session.peerUsername.value_or(QString());
    user.userId = m_session.peerId;
    user.fromDirectChat = true;
    if (const std::optional<ChatPeer>& peer = m_session.peer) {
        user.name = peer->name();
        user.avatarEmoji = peer->avatarEmoji();
        user.avatarColor = peer->avatarColor();
        user.bio = peer->bio();
    }
    openUser(std::move(user));
}

void ChatRoutes::openEventMap()
{
    const QString chat = m_session.chatId.value_or(m_session.args.chatId);
    detached(m_nav->openOver(routes::chatMap(chat)), QStringLiteral("chat map"));
}

void ChatRoutes::openPoint(qint64 pointId)
{
    detached(m_nav->openOver(routes::pointDetails(pointId)), QStringLiteral("point"));
}

}  // namespace zelmo
