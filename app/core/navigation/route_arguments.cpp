/*
 * Rebuilds each page's arguments from its route state. A typed extra, when present, gives the
 * starting values, and path and query parameters then overwrite their own fields; the map reads
 * the extra alone.
 */
#include "core/navigation/route_arguments.h"

namespace zelmo {

ChatScreenArguments chatScreenArguments(const RouteState& state)
{
    ChatScreenArguments a;
    if (const auto* typed = state.extraAs<ChatScreenArguments>())
        a = *typed;
    // Overwrites even when the location lacks the parameter, so a chatId or messageId held only in
    // the extra is dropped.
    a.chatId = state.pathParameters.value(QStringLiteral("chatId"));
    a.messageId = state.query(QStringLiteral("messageId"));
    return a;
}

InviteArguments inviteArguments(const RouteState& state)
{
    InviteArguments a;
    if (const auto* typed = state.extraAs<InviteArguments>())
        a = *typed;
    a.chatId = state.pathParameters.value(QStringLiteral("chatId"));
    return a;
}

MapPageArguments mapPageArguments(const RouteState& state)
{
    if (const auto* typed = state.extraAs<MapPageArguments>())
        return *typed;
    return {};
}

UserProfileArguments userProfileArguments(const RouteState& state)
{
    UserProfileArguments a;
    if (const auto* typed = state.extraAs<UserProfileArguments>())
        a = *typed;
    a.username = state.pathParameters.value(QStringLiteral("username"));
    bool ok = false;
    // An absent or non-numeric userId leaves ok false and keeps the id from the extra; "42" sets
    // 42.
    if (const qint64 id = state.pathParameters.value(QStringLiteral("userId")).toLongLong(&ok); ok)
        a.userId = id;
    return a;
}

QString pointsListChatId(const RouteState& state)
{
    return state.query(QStringLiteral("chatId")).value_or(QString());
}

std::optional<QString> registerReferralToken(const RouteState& state)
{
    return state.query(QStringLiteral("referralToken"));
}

}  // namespace zelmo
