#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "domain/entities/chat_role.h"
#include "domain/entities/user.h"

#include <optional>

namespace zelmo {

// What a member may do beyond their role; a right not given goes to the server as null.
struct ChatMemberRights {
    std::optional<bool> canDeleteMessages, canPinMessages, canManageRoles, canCreateMapPoints, canBlockUsers,
        canRemoveUsers, canManageBanned;
};

// One member of a chat with role and rights. Equality leaves out the user record.
class ChatMember {
public:
    struct Data {
        qint64 id = 0;
        qint64 chatId = 0;
        qint64 userId = 0;
        ChatRole role = ChatRole::member;
        DateTime joinedAt{};
        std::optional<User> user{};
        bool canDeleteMessages = false;
        bool canPinMessages = false;
        bool canManageRoles = false;
        bool canCreateMapPoints = false;
        bool canBlockUsers = false;
        bool canRemoveUsers = false;
        bool canManageBanned = false;
        bool operator==(const Data&) const = default;
    };

    ChatMember() = default;
    explicit ChatMember(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    qint64 chatId() const { return d.chatId; }
    qint64 userId() const { return d.userId; }
    const ChatRole& role() const { return d.role; }
    const DateTime& joinedAt() const { return d.joinedAt; }
    const std::optional<User>& user() const { return d.user; }
    bool canDeleteMessages() const { return d.canDeleteMessages; }
    bool canPinMessages() const { return d.canPinMessages; }
    bool canManageRoles() const { return d.canManageRoles; }
    bool canCreateMapPoints() const { return d.canCreateMapPoints; }
    bool canBlockUsers() const { return d.canBlockUsers; }
    bool canRemoveUsers() const { return d.canRemoveUsers; }
    bool canManageBanned() const { return d.canManageBanned; }
    const Data& data() const { return d; }

    static ChatMember fromJson(const Json& json);
    // Only id, chat id, user id, role and join time.
    Json toJson() const;

    bool operator==(const ChatMember& o) const;

private:
    Data d;
};

}  // namespace zelmo
