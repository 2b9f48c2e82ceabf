#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "presentation/bloc/chat/chat_bloc.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

// How a chat screen is opened: an existing chat, or a direct conversation that may not exist yet.
enum class ChatMode { regular = 0, direct = 1 };

struct ChatScreenArgs {
    QString chatId;  // numeric id, chat username, or "dm-" + user id in direct mode
    std::optional<QString> title;
    std::optional<QString> messageId;
    std::optional<qint64> peerUserId;
    ChatMode mode = ChatMode::regular;
    std::optional<QString> peerUsername;
};

// The open chat as the parts of the chat screen share it: how it was asked for, what it
// resolved to, its messages and the viewer's rights. The screen's controller fills it in.
struct ChatSession {
    ChatScreenArgs args;
    std::optional<QString> chatId;        // the numeric id, once the information loaded
    std::optional<QString> directChatId;  // the direct start's chat, before its information
    QString reference;                    // the username when it has one, else the route's id
    QString username;
    bool isDirect = false;
    std::optional<qint64> peerId;
    std::optional<QString> peerUsername;
    std::optional<ChatPeer> peer;  // a direct chat's peer as the chat's details give it
    ChatActions actions = ChatActions::guest();
    std::shared_ptr<ChatBloc> bloc;        // once the chat is known
    std::optional<MessageSender> ownCard;  // the signed-in user's, once read
    bool stopped = false;                  // the screen went away

    std::optional<qint64> userId() const { return actions.userId(); }
    // The chat the app-bar pages address: the resolved id, else the direct start's, else the route's.
    QString targetChatId() const
    {
        if (chatId)
            return *chatId;
        if (directChatId)
            return *directChatId;
        return args.chatId;
    }
    // How the block dialog names the peer: username, else id.
    QString peerDisplayName() const
    {
        if (peerUsername && !peerUsername->isEmpty())
            return *peerUsername;
        return peerId ? QString::number(*peerId) : QString();
    }
    // The messages are listed: sending and the rest can go ahead.
    bool isLoaded() const { return bloc && chatId && std::holds_alternative<ChatLoaded>(bloc->state()); }
};

}  // namespace zelmo
