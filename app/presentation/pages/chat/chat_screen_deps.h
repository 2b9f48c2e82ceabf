#pragma once

#include "domain/entities/user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zelmo {

class ChatActionsRepository;
class ChatBloc;
class ChatInfoBloc;
class ChatPresence;
class ChosenReplies;
class ChatRepository;
class DirectMessageRepository;
class ChatStore;
struct SocketEvent;
template <typename T>
class Broadcast;

// The stores, channels and repositories the chat screen uses (its page context carries the
// navigator and the draft's, the delete's and the read mark's timers); tests replace each piece.
struct ChatScreenDeps {
    ChatStore* store = nullptr;  // drafts
    // The chat's information and the viewer's rights, loaded and then kept current from the store.
    std::function<std::shared_ptr<ChatInfoBloc>()> makeChatInfoBloc;
    std::function<std::shared_ptr<ChatBloc>(QString chatId, bool isDirect)> makeChatBloc;
    Broadcast<SocketEvent>* socketEvents = nullptr;
    // Each completed handshake of the realtime channel: what failed to load is asked for again.
    Broadcast<quint64>* connections = nullptr;
    // The realtime channel's join and leave and the chat list's marks.
    std::shared_ptr<ChatPresence> presence;
    // What the viewer does to messages and people: delete, pin, report, react, open at a
    // message, start a direct chat, block.
    std::shared_ptr<ChatActionsRepository> actions;
    // Joining as a member.
    std::shared_ptr<ChatRepository> chats;
    // The first message of a direct chat that did not exist yet.
    std::shared_ptr<DirectMessageRepository> directMessages;
    // The replies chosen in chats whose screens are built again (none: a reply goes with its screen).
    std::shared_ptr<ChosenReplies> replies;
    // The signed-in user as the sign-in kept them: their card on the copies sent from here.
    std::function<QCoro::Task<std::optional<User>>()> signedInUser;
};

}  // namespace zelmo
