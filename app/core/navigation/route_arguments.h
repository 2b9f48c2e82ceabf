#pragma once

#include "core/navigation/route_state.h"

#include <QString>

#include <optional>

namespace zelmo {

// What the pages of the route table read from their route state.

struct ChatScreenArguments {
    QString chatId;                    // numeric id or chat username
    QString title;                     // the extra text, else "Chat"
    std::optional<QString> messageId;  // query "messageId"
};
ChatScreenArguments chatScreenArguments(const RouteState& state);

struct InviteArguments {
    QString chatId;
    QString chatName;  // the extra text, else "Chat"
};
InviteArguments inviteArguments(const RouteState& state);

struct MapPageArguments {
    std::optional<double> latitude;   // both set or neither
    std::optional<double> longitude;
    std::optional<QString> tag;
};
MapPageArguments mapPageArguments(const RouteState& state);

struct UserProfileArguments {
    QString username;
    std::optional<QString> name, avatarEmoji, avatarColor, bio, fromChatId, fromChatName;
    std::optional<qint64> userId;
};
UserProfileArguments userProfileArguments(const RouteState& state);

// "/points": the query "chatId", empty when absent.
QString pointsListChatId(const RouteState& state);
// "/auth/register": the query "referralToken", absent when missing.
std::optional<QString> registerReferralToken(const RouteState& state);

}  // namespace zelmo
