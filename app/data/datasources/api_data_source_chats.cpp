// Chats, members, bans and territory.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

namespace {

// The id path for a chat id, else the routed path for a chat username; suffix follows either.
QString chatPath(const QString& reference, const QString& idPrefix, const QString& suffix)
{
    // An id goes into the path as it stands, while a username is passed through seg and gets the
    // fixed routed prefix; idPrefix plays no part there. With prefix "/chats/" and suffix "/join"
    // the result is /chats/<id>/join or /routing/chat/<name>/join, so the suffix has to make sense
    // behind both forms.
    if (ApiDataSource::isChatId(reference))
        return idPrefix + reference + suffix;
    return QStringLiteral("/routing/chat/") + seg(reference) + suffix;
}

QString chatsPath(const QString& chatId, const QString& suffix = {})
{
    return QStringLiteral("/chats/") + seg(chatId) + suffix;
}

// {"data": {"chat": …, "actions": …}}, or the chat alone, with or without "data".
ChatWithActions readChatLookup(const Json& body)
{
    // From here on, payload stands for the unwrapped answer, so the lookups below work the same
    // with or without the "data" wrapper.
    const Json payload = answer::dataOrBody(body);
    // Starts as the whole payload, so an answer with no "chat" key, or with a null one, is read as
    // the chat itself.
    Json chat = payload;
    if (payload.is_object()) {
        const auto it = payload.find("chat");
        if (it != payload.end() && !it->is_null())
            chat = *it;
    }
    Chat c = Chat::fromJson(json::asObject(chat));
    // Actions sit beside "chat", not inside it, so they are looked up in payload. A payload that
    // is no object gives null here and ends in the guest case.
    const Json actions = payload.is_object() ? answer::member(payload, "actions") : Json();
    // Missing and null actions are treated alike: the caller gets the guest set and never has to
    // deal with an absent one.
    if (actions.is_null())
        return ChatWithActions{c, ChatActions::guest()};
    return ChatWithActions{c, ChatActions::fromJson(json::asObject(actions))};
}

// The answer's "data" (or the body) as an object.
QCoro::Task<Json> objectAnswer(QCoro::Task<HttpResponse> request)
{
    // The task was taken by value, so it lives in this coroutine's frame while it waits. QCoro
    // tasks can be moved but not copied, hence the move.
    const HttpResponse r = co_await std::move(request);
    co_return json::asObject(answer::dataOrBody(r.data));
}

// An answer whose "data" (or body) must be an object, though nothing in it is used.
QCoro::Task<> objectChecked(QCoro::Task<HttpResponse> request)
{
    // The object is dropped on purpose; awaiting is what runs the check and lets a failed request
    // or a badly shaped answer reach the caller as an exception.
    co_await objectAnswer(std::move(request));
}

// Shared ending of the calls that answer with one chat: await the request, unwrap, build the Chat.
// It does not look for a nested "chat" key as readChatLookup does.
QCoro::Task<Chat> chatAnswer(QCoro::Task<HttpResponse> request)
{
    const Json chat = co_await objectAnswer(std::move(request));
    co_return Chat::fromJson(chat);
}

}  // namespace

QCoro::Task<QList<Chat>> ApiDataSource::getUserChats()
{
    const HttpResponse r = co_await get(QStringLiteral("/chats"));
    // An empty body counts as no chats and ends here, before the list helper is asked to judge its
    // shape.
    if (r.data.is_null())
        co_return QList<Chat>();
    co_return answer::readEach<Chat>(answer::listOrEmpty(r.data), &Chat::fromJson);
}

// Feeds the chat list to the reader piece by piece instead of returning it. The result is true
// only when the answer was streamed and the reader reports, after finish, that it held the whole
// list; a caller must not take false to mean that there are no chats.
QCoro::Task<bool> ApiDataSource::readUserChats(std::shared_ptr<SyncAnswerReader> reader,
                                               std::function<QCoro::Task<>()> afterPiece)
{
    HttpRequest request;
    request.url = apiUrl(QStringLiteral("/chats"));
    // Not a coroutine: the reader and the next step live in the capture.
    request.onAnswerPiece = [reader, afterPiece = std::move(afterPiece)](QByteArray piece) {
        // The piece is fed before afterPiece is called, so that step already finds the piece's
        // content in the reader. Its task is returned to the client rather than awaited here.
        reader->feed(piece);
        return afterPiece();
    };
    // The request is moved in together with its callback. The reader is shared, so it is still at
    // hand below once send has returned.
    HttpResponse r = co_await m_client->send(std::move(request));
    // A reader that never started got nothing it could use, so the body is judged as a whole. The
    // list made from it is thrown away; the calls are there only to let a wrong shape fail as it
    // would in getUserChats.
    if (!reader->started()) {
        // Not streamed (empty, or not JSON): read as getUserChats reads it.
        if (!r.data.is_null())
            json::asArray(answer::listOrEmpty(r.data));
        co_return false;
    }
    // finish comes after the last piece and before wholeList, since the verdict is asked of a
    // reader that has been told the answer is over.
    reader->finish();
    co_return reader->wholeList();
}

// Takes an id or a username despite its name; chatPath picks the route, and both routes are read
// by the same lookup reader.
QCoro::Task<ChatWithActions> ApiDataSource::getChatById(QString chatReference)
{
    const HttpResponse r = co_await get(chatPath(chatReference, QStringLiteral("/chats/"), QString()));
    co_return readChatLookup(r.data);
}

QCoro::Task<ChatWithActions> ApiDataSource::getChatByUsername(QString username)
{
    const HttpResponse r = co_await get(QStringLiteral("/routing/chat/") + seg(username));
    co_return readChatLookup(r.data);
}

QCoro::Task<Chat> ApiDataSource::createChat(QString name, QString color, QString icon, double latitude,
                                            double longitude)
{
    // The caller has no say over two fields: description goes out as null and type as 0.
    // Coordinates are JSON numbers here, unlike in query strings, where decimalText turns them
    // into text.
    const Json body = object({{"name", json::str(name)},
                              {"description", nullptr},
                              {"color", json::str(color)},
                              {"type", 0},
                              {"latitude", latitude},
                              {"longitude", longitude},
                              {"icon", json::str(icon)}});
    // With no co_await or co_return this is a plain function: the body is built during the call
    // itself, and the task handed back is chatAnswer's own.
    return chatAnswer(post(QStringLiteral("/chats"), body));
}

QCoro::Task<Chat> ApiDataSource::startDirectChat(qint64 userId)
{
    return chatAnswer(post(QStringLiteral("/chats/direct"), object({{"user_id", userId}})));
}

QCoro::Task<> ApiDataSource::joinChatAsMember(QString chatReference)
{
    // Joining requires an object in the answer, so a reply of another shape fails the join.
    // leaveChat below ignores its answer and fails only when the request does.
    return objectChecked(post(chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/join"))));
}

QCoro::Task<> ApiDataSource::leaveChat(QString chatId)
{
    co_await del(chatsPath(chatId, QStringLiteral("/leave")));
}

QCoro::Task<> ApiDataSource::updateChatMemberSettings(QString chatId, bool notificationsEnabled)
{
    const Json body = object({{"notifications_enabled", notificationsEnabled}});
    co_await put(chatsPath(chatId, QStringLiteral("/member-settings")), body);
}

QCoro::Task<> ApiDataSource::updateChatTTL(qint64 chatId, qint64 days)
{
    const Json body = object({{"days", days}});
    // The path is spelled out because this chat id is a number, while chatsPath takes a string.
    co_await patch(QStringLiteral("/chats/") + seg(chatId) + QStringLiteral("/ttl"), body);
}

// Sends the whole profile, not just what changed: apart from icon, each field has its key in the
// body even when the caller left the optional unset. Callers should therefore pass current values
// for what they mean to keep.
QCoro::Task<Chat> ApiDataSource::updateChatProfile(QString chatId, QString name, std::optional<QString> description,
                                                   std::optional<QString> color, std::optional<QString> icon,
                                                   std::optional<qint64> background, std::optional<bool> allowPoints,
                                                   std::optional<bool> allowMessages,
                                                   std::optional<qint64> pointCreationFee,
                                                   std::optional<bool> autobanEnabled)
{
    Json body =
        object({{"name", json::str(name)}, {"description", json::str(description)}, {"color", json::str(color)}});
    // The one key that is left out when unset, so that the request says nothing about the icon.
    if (icon)
        body["icon"] = json::str(*icon);
    // Assigning through [] creates the key whatever opt returns, so these five settings are part
    // of each request.
    body["background"] = opt(background);
    body["allow_points"] = opt(allowPoints);
    body["allow_messages"] = opt(allowMessages);
    body["point_creation_fee"] = opt(pointCreationFee);
    body["autoban_enabled"] = opt(autobanEnabled);
    return chatAnswer(put(chatsPath(chatId), std::move(body)));
}

QCoro::Task<Chat> ApiDataSource::updateChatUsername(QString chatId, QString username)
{
    const Json body = object({{"username", json::str(username)}});
    // withErrorText goes around the whole chain, so it covers failures while reading the answer as
    // well as those of the request. The restore call below is wrapped the same way.
    return withErrorText(chatAnswer(put(chatsPath(chatId, QStringLiteral("/username")), body)));
}

QCoro::Task<Chat> ApiDataSource::restoreChatUsername(QString chatId, QString username)
{
    const Json body = object({{"username", json::str(username)}});
    return withErrorText(chatAnswer(post(chatsPath(chatId, QStringLiteral("/username/restore")), body)));
}

QCoro::Task<QList<UsernameHistoryEntry>> ApiDataSource::getChatUsernameHistory(QString chatId)
{
    const HttpResponse r = co_await get(chatsPath(chatId, QStringLiteral("/username-history")));
    co_return UsernameHistoryEntry::listFromJson(answer::objects(answer::listOrEmpty(r.data)));
}

QCoro::Task<QList<LeaderboardEntry>> ApiDataSource::getChatLeaderboard(QString chatId)
{
    const HttpResponse r = co_await get(chatsPath(chatId, QStringLiteral("/leaderboard")));
    // This readEach takes the entries that answer::objects has already picked out and needs no
    // reading function, unlike answer::readEach, which is given the list and a function.
    co_return readEach<LeaderboardEntry>(answer::objects(answer::listLenient(r.data)));
}

QCoro::Task<ReferralInvite> ApiDataSource::createReferralInvite(QString chatId)
{
    const HttpResponse r = co_await post(chatsPath(chatId, QStringLiteral("/referral-invite")));
    // The invite is expected under "data"; the body itself is not tried as a fallback, as
    // dataOrBody would do.
    co_return ReferralInvite::fromJson(json::asObject(answer::data(r.data)));
}

QCoro::Task<qint64> ApiDataSource::getChatReputation(QString chatId, qint64 userId)
{
    const HttpResponse r = co_await get(chatsPath(chatId, QStringLiteral("/reputation/") + seg(userId)));
    // A fractional score is cut toward zero, not rounded: 12.9 becomes 12 and -3.7 becomes -3.
    co_return json::asTruncatedInt(answer::member(answer::data(r.data), "score"));
}

QCoro::Task<> ApiDataSource::approveReport(QString chatId, qint64 reportId, bool ban)
{
    // Approving and banning travel in one request, so no separate banChatMember call is made for
    // the reported member.
    const Json body = object({{"ban", ban}});
    co_await post(chatsPath(chatId, QStringLiteral("/reports/") + seg(reportId) + QStringLiteral("/approve")), body);
}

// ---- members and bans

QCoro::Task<QList<ChatMember>> ApiDataSource::getChatMembers(QString chatId)
{
    const HttpResponse r = co_await get(chatsPath(chatId, QStringLiteral("/members")));
    co_return answer::readEach<ChatMember>(answer::listStrict(r.data), &ChatMember::fromJson);
}

QCoro::Task<> ApiDataSource::updateChatMember(QString chatId, qint64 userId, std::optional<QString> role,
                                              ChatMemberRights rights)
{
    // The role and all seven rights are sent each time, set or not. Adding a right to
    // ChatMemberRights has no effect on the request until it gets a line here.
    const Json body = object({{"role", json::str(role)},
                              {"can_delete_messages", opt(rights.canDeleteMessages)},
                              {"can_pin_messages", opt(rights.canPinMessages)},
                              {"can_manage_roles", opt(rights.canManageRoles)},
                              {"can_create_map_points", opt(rights.canCreateMapPoints)},
                              {"can_block_users", opt(rights.canBlockUsers)},
                              {"can_remove_users", opt(rights.canRemoveUsers)},
                              {"can_manage_banned", opt(rights.canManageBanned)}});
    co_await put(chatsPath(chatId, QStringLiteral("/members/") + seg(userId)), body);
}

QCoro::Task<> ApiDataSource::banChatMember(QString chatId, qint64 userId, bool permanent, std::optional<QString> reason,
                                           std::optional<qint64> durationHours)
{
    // The flag and the duration are passed on independently, with no check that they agree. A
    // one-day ban is permanent=false with durationHours=24, giving {"is_permanent": false,
    // "duration_hours": 24}; an unset reason or duration leaves its key out.
    Json body = object({{"is_permanent", permanent}});
    if (reason)
        body["reason"] = json::str(*reason);
    if (durationHours)
        body["duration_hours"] = *durationHours;
    co_await post(chatsPath(chatId, QStringLiteral("/members/") + seg(userId) + QStringLiteral("/ban")), body);
}

QCoro::Task<> ApiDataSource::unbanChatMember(QString chatId, qint64 userId)
{
    // Same path as the ban itself; only the DELETE method makes it a lift.
    co_await del(chatsPath(chatId, QStringLiteral("/members/") + seg(userId) + QStringLiteral("/ban")));
}

QCoro::Task<QList<ChatBan>> ApiDataSource::getChatBans(QString chatId)
{
    const HttpResponse r = co_await get(chatsPath(chatId, QStringLiteral("/bans")));
    co_return readEach<ChatBan>(answer::objects(answer::listStrict(r.data)));
}

// ---- territory

QCoro::Task<TerritoryData> ApiDataSource::getTerritoryData(QString chatReference)
{
    const HttpResponse r =
        co_await get(chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/territory")));
    co_return TerritoryData::fromJson(json::asObject(answer::dataOrBody(r.data)));
}

QCoro::Task<> ApiDataSource::addSquare(QString chatReference, double latitude, double longitude)
{
    const Json body = object({{"latitude", latitude}, {"longitude", longitude}});
    // The answer's content is not handed on, so a caller that wants the new state of the map has
    // to read it again, for example with getTerritoryData.
    return withErrorText(
        objectChecked(post(chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/squares")), body)));
}

QCoro::Task<> ApiDataSource::upgradeSquare(QString chatReference, QString squareId)
{
    // Always the routed form, also for a chat id.
    const QString path = QStringLiteral("/routing/chat/") + seg(chatReference) + QStringLiteral("/squares/") +
                         seg(squareId) + QStringLiteral("/upgrade");
    return withErrorText(objectChecked(put(path)));
}

QCoro::Task<> ApiDataSource::attackSquare(QString chatReference, QString squareId)
{
    // Built once because it follows either path form. In contrast to upgradeSquare, an id here
    // takes the /chats/ route.
    const QString suffix = QStringLiteral("/squares/") + seg(squareId) + QStringLiteral("/attack");
    return withErrorText(objectChecked(post(chatPath(chatReference, QStringLiteral("/chats/"), suffix))));
}

QCoro::Task<QList<SquareInfo>> ApiDataSource::checkSquareAvailability(double latitude, double longitude)
{
    const QueryParams query{{QStringLiteral("lat"), decimalText(latitude)},
                            {QStringLiteral("lng"), decimalText(longitude)}};
    const HttpResponse r = co_await get(QStringLiteral("/chats/squares/check"), query);
    // A bare list or an empty body becomes null here, so only the wrapped form gets past the next
    // check.
    const Json data = r.data.is_object() ? answer::member(r.data, "data") : Json();
    // Anything but an object under "data" is reported as a failure instead of an empty list, which
    // would read as though no square had been found.
    if (!data.is_object())
        throw PlainFailure(QStringLiteral("Invalid response format"));
    co_return SquareInfo::listFromAnswer(data);
}

}  // namespace zelmo
