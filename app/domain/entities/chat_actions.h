#pragma once

#include "core/json/json.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_role.h"

#include <optional>

namespace zelmo {

// What the signed-in user may do in one chat (the "actions" object of a chat answer).
// "ban_expires" is kept as the server's text.
class ChatActions {
public:
    struct Data {
        ChatRole role = ChatRole::guest;
        bool canWrite = false;
        bool canJoin = true;
        bool isBanned = false;
        std::optional<QString> banReason{};
        std::optional<QString> banExpires{};
        std::optional<qint64> userId{};
        bool canDeleteMessages = false;
        bool canPinMessages = false;
        bool canManageRoles = false;
        bool canManageTerritory = false;
        bool canCreateMapPoints = false;
        bool canBlockUsers = false;
        bool canRemoveUsers = false;
        bool canManageBanned = false;
        bool operator==(const Data&) const = default;
    };

    ChatActions() = default;
    explicit ChatActions(Data data) : d(std::move(data)) {}

    const ChatRole& role() const { return d.role; }
    bool canWrite() const { return d.canWrite; }
    bool canJoin() const { return d.canJoin; }
    bool isBanned() const { return d.isBanned; }
    const std::optional<QString>& banReason() const { return d.banReason; }
    const std::optional<QString>& banExpires() const { return d.banExpires; }
    const std::optional<qint64>& userId() const { return d.userId; }
    bool canDeleteMessages() const { return d.canDeleteMessages; }
    bool canPinMessages() const { return d.canPinMessages; }
    bool canManageRoles() const { return d.canManageRoles; }
    bool canManageTerritory() const { return d.canManageTerritory; }
    bool canCreateMapPoints() const { return d.canCreateMapPoints; }
    bool canBlockUsers() const { return d.canBlockUsers; }
    bool canRemoveUsers() const { return d.canRemoveUsers; }
    bool canManageBanned() const { return d.canManageBanned; }
    const Data& data() const { return d; }

    static ChatActions fromJson(const Json& json);
    // The value built from all defaults: may join, may not write, no rights.
    static const ChatActions& guest();

    bool operator==(const ChatActions& o) const { return d == o.d; }

private:
    Data d;
};

// A chat looked up by id or username together with the user's rights in it.
struct ChatWithActions {
    Chat chat;
    ChatActions actions;
};

}  // namespace zelmo
