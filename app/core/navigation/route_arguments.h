#pragma once

#include "core/navigation/route_state.h"

#include <QString>

#include <optional>

namespace zelmo {

// What the pages of the route table read from their route state. The builders of routes.h hand
// each over as the typed extra; path and query parameters always win over it.

struct ChatScreenArguments {
    QString chatId;  // numeric id or chat username ("dm-" + user id: direct)
    QString title = QStringLiteral("Chat");
    std::optional<QString> messageId;  // query "messageId"
    // A direct conversation opened from a profile.
    bool direct = false;
    std::optional<qint64> peerUserId;
    std::optional<QString> peerUsername;
};
ChatScreenArguments chatScreenArguments(const RouteState& state);

struct InviteArguments {
    QString chatId;
    QString chatName = QStringLiteral("Chat");
};
InviteArguments inviteArguments(const RouteState& state);

struct MapPageArguments {
    std::optional<double> latitude;  // both set or neither
    std::optional<double> longitude;
    std::optional<QString> tag;
};
MapPageArguments mapPageArguments(const RouteState& state);

struct UserProfileArguments {
    QString username;  // empty for a user who chose none: the page goes by userId
    std::optional<QString> name, avatarEmoji, avatarColor, bio, fromChatId, fromChatName;
    std::optional<qint64> userId;
    // Opened from the direct chat with this user: its message button goes back to that chat.
    bool fromDirectChat = false;
};
UserProfileArguments userProfileArguments(const RouteState& state);

// "/points": the query "chatId", empty when absent.
QString pointsListChatId(const RouteState& state);
// "/auth/register": the query "referralToken", absent when missing.
std::optional<QString> registerReferralToken(const RouteState& state);

}  // namespace zelmo
