#pragma once

#include "core/navigation/destination.h"
#include "core/navigation/route_arguments.h"

#include <QString>

#include <any>
#include <concepts>
#include <optional>
#include <variant>

namespace zelmo {

// Arguments of a few routes are types of the layers above; they are only named here and are
// complete where a page calls the builder.
class Chat;
class Event;
class Point;
struct ChatModerationArguments;
struct EventCreateArgs;

// The point editor closes with the changed point or with this when the point was deleted.
struct PointDeleted {
    bool operator==(const PointDeleted&) const = default;
};
using PointEditResult = std::variant<Point, PointDeleted>;

// One typed builder per route of the table (app_routes.cpp): the only place a page gets a
// location from. Each resolves its location against the table, so a builder and the table
// cannot drift apart (routes_test checks every one).
namespace routes {

// The routes whose pages close with a result: a caller's push yields it, and the page closes
// through a PageCloser<route> that takes nothing else.
using ChatModerationRoute = Routed<bool>;  // true when something was changed
using ChatEditRoute = Routed<bool>;        // true when the chat was saved
using ChatTtlRoute = Routed<qint64>;       // the chosen lifetime in days
using PointEditRoute = Routed<PointEditResult>;
using EventCreateRoute = Routed<Event>;  // the created event

namespace detail {
Destination resolved(QString location, std::any extra = {});
template <typename Result>
Routed<Result> typed(Destination d)
{
    Routed<Result> r;
    static_cast<Destination&>(r) = std::move(d);
    return r;
}
template <typename Result, typename Extra>
Routed<Result> withExtra(Destination d, Extra extra)
{
    d.state.extra = std::move(extra);
    return typed<Result>(std::move(d));
}
}  // namespace detail

// The shell's tabs.
Destination chats();
Destination map(MapPageArguments at = {});
Destination notifications();
Destination profile();

// Chats.
Destination chatCreate();
Destination startDirectChat();
// The chat: by numeric id or username ("dm-" + user id: direct); the message to open at goes in
// the query, the rest travels as the typed extra.
Destination chat(ChatScreenArguments arguments);
Destination chat(const QString& chatId, const QString& title);
// Closes with true when something was changed.
ChatModerationRoute chatModeration(const QString& chatId);
template <std::same_as<ChatModerationArguments> Arguments>
ChatModerationRoute chatModeration(const QString& chatId, Arguments arguments)
{
    return detail::withExtra<bool>(chatModeration(chatId), std::move(arguments));
}
Destination invite(const QString& chatId, const QString& chatName);
Destination chatInfo(const QString& chatId);
// Closes with true when the chat was saved; opened with the loaded chat, the page skips a load.
ChatEditRoute chatEdit(const QString& chatId);
template <std::same_as<Chat> ChatT>
ChatEditRoute chatEdit(const QString& chatId, ChatT chat)
{
    return detail::withExtra<bool>(chatEdit(chatId), std::move(chat));
}
Destination chatMap(const QString& chatId);
Destination chatRoles(const QString& chatId);
Destination chatBans(const QString& chatId);
Destination chatLeaderboard(const QString& chatId);
// Closes with the chosen lifetime in days; `days` is the present one.
ChatTtlRoute chatTtl(const QString& chatId, qint64 days);

// The profile and its settings.
Destination profileEdit();
Destination privacySettings();
Destination notificationSettings();
Destination securitySettings();
Destination accountSettings();
Destination reputation();
Destination blockedContacts();
Destination userProfile(UserProfileArguments arguments);
Destination userProfile(const QString& username);

// The wallet and its sections.
Destination wallet();
Destination walletBuy();
Destination walletAdRewards();
Destination walletReferrals();

// Points.
Destination pointCreateMap();
// All points, or a chat's (empty: all).
Destination points(const QString& chatId = {});
Destination pointDetails(const QString& pointId);
Destination pointDetails(qint64 pointId);
PointEditRoute pointEdit(const QString& pointId);
template <std::same_as<Point> PointT>
PointEditRoute pointEdit(const QString& pointId, PointT point)
{
    return detail::withExtra<PointEditResult>(pointEdit(pointId), std::move(point));
}
// Closes with the created event.
EventCreateRoute eventCreate(const QString& pointId);
template <std::same_as<EventCreateArgs> Arguments>
EventCreateRoute eventCreate(const QString& pointId, Arguments arguments)
{
    return detail::withExtra<Event>(eventCreate(pointId), std::move(arguments));
}

// Signing in.
Destination login();
Destination registerAccount(std::optional<QString> referralToken = std::nullopt);
Destination forgotPassword();

}  // namespace routes

}  // namespace zelmo
