/*
 * Changes the viewer's rights in one chat by replacing the session's actions as a whole, then
 * tells the screen through signals. A join waits for the server before it grants rights, while ban
 * notices and refused sends are applied at once. After an unban or a refused send, detailsStale
 * follows actionsChanged, since the rights set here may be incomplete. Blocking the peer leaves
 * the rights alone and ends by closing the chat.
 */
#include "presentation/pages/chat/chat_membership.h"

#include "core/async/guard.h"
#include "domain/entities/chat_notice.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/repositories/chat_repository.h"
#include "presentation/pages/chat/chat_presence.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/failure_text.h"

namespace zelmo {

ChatMembership::ChatMembership(ChatSession& session, Services services, std::function<void()> closeChat,
                               QObject* parent)
    : QObject(parent), m_session(session), m_services(std::move(services)), m_closeChat(std::move(closeChat))
{
}

QCoro::Task<> ChatMembership::join()
{
    if (m_joining || !m_session.chatId || !m_services.chats)
        co_return;
    const QString chatId = *m_session.chatId;
    // Taken before the wait: this object may be destroyed while the server answers, and then
    // neither its members nor the session may be touched.
    auto alive = guard(this);
    // Set before the wait, so a second call made meanwhile returns at the check above.
    m_joining = true;
    Q_EMIT joiningChanged();
    QString failure;
    try {
        co_await m_services.chats->joinChatAsMember(chatId);
    } catch (...) {
        failure = currentFailureText();
    }
    if (!alive)
        co_return;
    m_joining = false;
    if (!failure.isNull()) {
        Q_EMIT joiningChanged();
        Q_EMIT joinFailed(failure);
        co_return;
    }
    ChatActions::Data d;
    d.role = ChatRole::member;
    d.canWrite = true;
    d.canJoin = false;
    d.userId = m_session.userId();
    m_session.actions = ChatActions(std::move(d));
    Q_EMIT joiningChanged();
    Q_EMIT actionsChanged();
    if (m_services.presence)
        m_services.presence->join(chatId);
}

void ChatMembership::onBanned(const BanNotice& notice)
{
    if (!notice.concerns(m_session.userId()))
        return;
    m_session.actions = bannedActions(m_session.actions, notice.permanent, notice.reason, notice.expiresAt);
    Q_EMIT actionsChanged();
}

void ChatMembership::onUnbanned(const BanNotice& notice)
{
    if (!notice.concerns(m_session.userId()))
        return;
    m_session.actions = unbannedActions(m_session.actions);
    Q_EMIT actionsChanged();
    // The role before the ban (a viewer stays one) is the server's to say.
    Q_EMIT detailsStale();
}

void ChatMembership::onWriteRefused(WriteRefusal reason)
{
    const ChatActions& now = m_session.actions;
    switch (reason) {
    case WriteRefusal::banned:
    case WriteRefusal::temporarilyBanned:
        // A ban already recorded may hold a reason and an end, which a refusal does not bring;
        // rebuilding it here would erase both.
        if (!now.isBanned())
            m_session.actions = bannedActions(now, reason == WriteRefusal::banned, std::nullopt, std::nullopt);
        break;
    case WriteRefusal::viewer:
    case WriteRefusal::ownerOnly: {
        ChatActions::Data d = now.data();
        d.canWrite = false;
        // A banned role outranks the viewer refusal and stays; ownerOnly takes away writing but
        // leaves the role as it was.
        if (reason == WriteRefusal::viewer && d.role != ChatRole::banned)
            d.role = ChatRole::viewer;
        m_session.actions = ChatActions(std::move(d));
        break;
    }
    // Returns instead of breaking, so neither signal goes out.
    case WriteRefusal::none: return;
    }
    Q_EMIT actionsChanged();
    // The reason's details (a ban's reason and end) come with the chat's.
    Q_EMIT detailsStale();
}

QCoro::Task<std::optional<QString>> ChatMembership::blockPeer()
{
    auto alive = guard(this);
    if (!m_session.peerId || !m_services.actions)
        co_return std::optional<QString>(QStringLiteral("no peer"));
    const qint64 peer = *m_session.peerId;
    std::optional<QString> failure;
    try {
        co_await m_services.actions->blockUser(peer);
    } catch (...) {
        failure = currentFailureText();
    }
    if (!alive)
        co_return failure;
    if (!failure) {
        // The signal goes first, because closing the chat may end this object; afterwards only the
        // local failure is read.
        Q_EMIT peerBlocked(m_session.peerDisplayName());
        m_closeChat();
    }
    co_return failure;
}

ChatActions bannedActions(const ChatActions& current, bool permanent, std::optional<QString> reason,
                          std::optional<QString> expires)
{
    ChatActions::Data d;
    // A temporary ban gives the viewer role, so isBanned is what tells it from a plain viewer:
    // permanent = false yields viewer with isBanned = true.
    d.role = permanent ? ChatRole::banned : ChatRole::viewer;
    d.canWrite = false;
    d.canJoin = false;
    d.isBanned = true;
    d.banReason = std::move(reason);
    d.banExpires = std::move(expires);
    d.userId = current.userId();
    return ChatActions(std::move(d));
}

ChatActions unbannedActions(const ChatActions& current)
{
    // Starting from fresh data drops the ban's reason and end; only the user id is carried over.
    ChatActions::Data d;
    d.role = ChatRole::member;
    d.canWrite = true;
    d.canJoin = false;
    d.isBanned = false;
    d.userId = current.userId();
    return ChatActions(std::move(d));
}

}  // namespace zelmo
