#pragma once

#include "domain/entities/chat_actions.h"
#include "presentation/failure_text.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

struct BanNotice;
class ChatActionsRepository;
class ChatPresence;
class ChatRepository;
struct ChatSession;

// What the viewer may do in the chat as it changes here: joining, being banned or unbanned,
// and blocking a direct chat's peer.
class ChatMembership : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<ChatRepository> chats;           // joining as a member
        std::shared_ptr<ChatPresence> presence;          // the realtime channel's join
        std::shared_ptr<ChatActionsRepository> actions;  // blocking
    };

    // `session`'s actions are changed here; `closeChat` leaves the screen after a block.
    ChatMembership(ChatSession& session, Services services, std::function<void()> closeChat, QObject* parent = nullptr);

    bool isJoining() const { return m_joining; }
    // Joins the chat as a member; the input replaces the join button at once.
    QCoro::Task<> join();
    // A ban or unban notice of this chat; only one naming the viewer (or no one) counts.
    void onBanned(const BanNotice& notice);
    void onUnbanned(const BanNotice& notice);
    // The server refused a send because the viewer may not write here: the rights follow the
    // reason at once, and the details are asked for again (detailsStale).
    void onWriteRefused(WriteRefusal reason);
    // Blocks the peer; on success tells `peerBlocked` and closes the chat. Empty on success, else
    // the failure's text.
    QCoro::Task<std::optional<QString>> blockPeer();

Q_SIGNALS:
    // The viewer's rights changed here.
    void actionsChanged();
    // What the viewer may do changed on the server in a way only the chat's details tell in full.
    void detailsStale();
    void joiningChanged();
    void joinFailed(const QString& error);
    // The peer was blocked (named as in the dialog); the chat closes right after.
    void peerBlocked(const QString& name);

private:
    ChatSession& m_session;
    Services m_services;
    std::function<void()> m_closeChat;
    bool m_joining = false;
};

// The actions after a ban or unban event for the viewer.
ChatActions bannedActions(const ChatActions& current, bool permanent, std::optional<QString> reason,
                          std::optional<QString> expires);
ChatActions unbannedActions(const ChatActions& current);

}  // namespace zelmo
