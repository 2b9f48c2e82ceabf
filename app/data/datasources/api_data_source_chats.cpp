// Chats, members, bans and territory.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

namespace {

// The id path for a chat id, else the routed path for a chat username; suffix follows either.
QString chatPath(const QString& reference, const QString& idPrefix, const QString& suffix)
{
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
    const Json payload = answer::dataOrBody(body);
    Json chat = payload;
    if (payload.is_object()) {
        const auto it = payload.find("chat");
        if (it != payload.end() && !it->is_null())
            chat = *it;
    }
    Chat c = Chat::fromJson(answer::requireObject(chat));
    const Json actions = payload.is_object() ? answer::member(payload, "actions") : Json();
    if (actions.is_null())
        return ChatWithActions{std::move(c), ChatActions::guest()};
    return ChatWithActions{std::move(c), ChatActions::fromJson(answer::requireObject(actions))};
}

QCoro::Task<Json> sendForObject(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                std::optional<Json> body)
{
    HttpRequest request;
    request.method = method;
    request.url = url(path);
    request.body = std::move(body);
    const HttpResponse r = co_await client->send(std::move(request));
    co_return answer::requireObject(answer::dataOrBody(r.data));
}

QCoro::Task<Chat> sendForChat(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                              std::optional<Json> body)
{
    const Json chat = co_await sendForObject(std::move(client), std::move(method), std::move(path), std::move(body));
    co_return Chat::fromJson(chat);
}

}  // namespace

QCoro::Task<QList<Chat>> ApiDataSource::getUserChats()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/chats")));
    if (r.data.is_null())
        co_return QList<Chat>();
    co_return answer::readEach<Chat>(answer::listOrEmpty(r.data), &Chat::fromJson);
}

QCoro::Task<ChatWithActions> ApiDataSource::getChatById(QString chatReference)
{
    auto client = m_client;
    const HttpResponse r =
        co_await client->get(url(chatPath(chatReference, QStringLiteral("/chats/"), QString())));
    co_return readChatLookup(r.data);
}

QCoro::Task<ChatWithActions> ApiDataSource::getChatByUsername(QString username)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/routing/chat/") + seg(username)));
    co_return readChatLookup(r.data);
}

QCoro::Task<Chat> ApiDataSource::createChat(QString name, QString color, QString icon, double latitude,
                                            double longitude)
{
    return sendForChat(m_client, "POST", QStringLiteral("/chats"),
                       object({{"name", json::str(name)},
                               {"description", nullptr},
                               {"color", json::str(color)},
                               {"type", 0},
                               {"latitude", latitude},
                               {"longitude", longitude},
                               {"icon", json::str(icon)}}));
}

QCoro::Task<Chat> ApiDataSource::startDirectChat(qint64 userId)
{
    return sendForChat(m_client, "POST", QStringLiteral("/chats/direct"), object({{"user_id", userId}}));
}

QCoro::Task<Json> ApiDataSource::joinChatAsMember(QString chatReference)
{
    return sendForObject(m_client, "POST", chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/join")),
                         std::nullopt);
}

QCoro::Task<> ApiDataSource::leaveChat(QString chatId)
{
    auto client = m_client;
    co_await client->del(url(chatsPath(chatId, QStringLiteral("/leave"))));
}

QCoro::Task<> ApiDataSource::updateChatMemberSettings(QString chatId, bool notificationsEnabled)
{
    auto client = m_client;
    const Json body = object({{"notifications_enabled", notificationsEnabled}});
    co_await client->put(url(chatsPath(chatId, QStringLiteral("/member-settings"))), body);
}

QCoro::Task<> ApiDataSource::updateChatTTL(qint64 chatId, qint64 days)
{
    auto client = m_client;
    const Json body = object({{"days", days}});
    co_await client->patch(url(QStringLiteral("/chats/") + seg(chatId) + QStringLiteral("/ttl")), body);
}

QCoro::Task<Chat> ApiDataSource::updateChatProfile(QString chatId, QString name, std::optional<QString> description,
                                                   std::optional<QString> color, std::optional<QString> icon,
                                                   std::optional<qint64> background, std::optional<bool> allowPoints,
                                                   std::optional<bool> allowMessages,
                                                   std::optional<qint64> pointCreationFee,
                                                   std::optional<bool> autobanEnabled)
{
    Json body = object({{"name", json::str(name)}, {"description", json::str(description)}, {"color", json::str(color)}});
    if (icon)
        body["icon"] = json::str(*icon);
    body["background"] = opt(background);
    body["allow_points"] = opt(allowPoints);
    body["allow_messages"] = opt(allowMessages);
    body["point_creation_fee"] = opt(pointCreationFee);
    body["autoban_enabled"] = opt(autobanEnabled);
    return sendForChat(m_client, "PUT", chatsPath(chatId), std::move(body));
}

QCoro::Task<Chat> ApiDataSource::updateChatUsername(QString chatId, QString username)
{
    return withErrorText(sendForChat(m_client, "PUT", chatsPath(chatId, QStringLiteral("/username")),
                                     object({{"username", json::str(username)}})));
}

QCoro::Task<Chat> ApiDataSource::restoreChatUsername(QString chatId, QString username)
{
    return withErrorText(sendForChat(m_client, "POST", chatsPath(chatId, QStringLiteral("/username/restore")),
                                     object({{"username", json::str(username)}})));
}

QCoro::Task<QList<Json>> ApiDataSource::getChatUsernameHistory(QString chatId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(chatsPath(chatId, QStringLiteral("/username-history"))));
    co_return answer::objects(answer::listOrEmpty(r.data));
}

QCoro::Task<QList<Json>> ApiDataSource::getChatLeaderboard(QString chatId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(chatsPath(chatId, QStringLiteral("/leaderboard"))));
    co_return answer::objects(answer::listLenient(r.data));
}

QCoro::Task<Json> ApiDataSource::createReferralInvite(QString chatId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->post(url(chatsPath(chatId, QStringLiteral("/referral-invite"))));
    co_return answer::requireObject(answer::data(r.data));
}

QCoro::Task<qint64> ApiDataSource::getChatReputation(QString chatId, qint64 userId)
{
    auto client = m_client;
    const HttpResponse r =
        co_await client->get(url(chatsPath(chatId, QStringLiteral("/reputation/") + seg(userId))));
    co_return answer::truncatedNumber(answer::member(answer::data(r.data), "score"));
}

QCoro::Task<> ApiDataSource::approveReport(QString chatId, qint64 reportId, bool ban)
{
    auto client = m_client;
    const Json body = object({{"ban", ban}});
    co_await client->post(
        url(chatsPath(chatId, QStringLiteral("/reports/") + seg(reportId) + QStringLiteral("/approve"))), body);
}

// ---- members and bans

QCoro::Task<QList<ChatMember>> ApiDataSource::getChatMembers(QString chatId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(chatsPath(chatId, QStringLiteral("/members"))));
    co_return answer::readEach<ChatMember>(answer::listStrict(r.data), &ChatMember::fromJson);
}

QCoro::Task<> ApiDataSource::updateChatMember(QString chatId, qint64 userId, std::optional<QString> role,
                                              MemberRights rights)
{
    auto client = m_client;
    const Json body = object({{"role", json::str(role)},
                                 {"can_delete_messages", opt(rights.canDeleteMessages)},
                                 {"can_pin_messages", opt(rights.canPinMessages)},
                                 {"can_manage_roles", opt(rights.canManageRoles)},
                                 {"can_create_map_points", opt(rights.canCreateMapPoints)},
                                 {"can_block_users", opt(rights.canBlockUsers)},
                                 {"can_remove_users", opt(rights.canRemoveUsers)},
                              {"can_manage_banned", opt(rights.canManageBanned)}});
    co_await client->put(url(chatsPath(chatId, QStringLiteral("/members/") + seg(userId))), body);
}

QCoro::Task<> ApiDataSource::banChatMember(QString chatId, qint64 userId, bool permanent,
                                           std::optional<QString> reason, std::optional<qint64> durationHours)
{
    auto client = m_client;
    Json body = object({{"is_permanent", permanent}});
    if (reason)
        body["reason"] = json::str(*reason);
    if (durationHours)
        body["duration_hours"] = *durationHours;
    co_await client->post(url(chatsPath(chatId, QStringLiteral("/members/") + seg(userId) + QStringLiteral("/ban"))),
                          body);
}

QCoro::Task<> ApiDataSource::unbanChatMember(QString chatId, qint64 userId)
{
    auto client = m_client;
    co_await client->del(url(chatsPath(chatId, QStringLiteral("/members/") + seg(userId) + QStringLiteral("/ban"))));
}

QCoro::Task<QList<Json>> ApiDataSource::getChatBans(QString chatId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(chatsPath(chatId, QStringLiteral("/bans"))));
    co_return answer::objects(answer::listStrict(r.data));
}

// ---- territory

QCoro::Task<Json> ApiDataSource::getTerritoryData(QString chatReference)
{
    return sendForObject(m_client, "GET",
                         chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/territory")),
                         std::nullopt);
}

QCoro::Task<Json> ApiDataSource::addSquare(QString chatReference, double latitude, double longitude)
{
    return withErrorText(sendForObject(m_client, "POST",
                                       chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/squares")),
                                       object({{"latitude", latitude}, {"longitude", longitude}})));
}

QCoro::Task<Json> ApiDataSource::upgradeSquare(QString chatReference, QString squareId)
{
    // Always the routed form, also for a chat id.
    return withErrorText(sendForObject(m_client, "PUT",
                                       QStringLiteral("/routing/chat/") + seg(chatReference) +
                                           QStringLiteral("/squares/") + seg(squareId) + QStringLiteral("/upgrade"),
                                       std::nullopt));
}

QCoro::Task<Json> ApiDataSource::attackSquare(QString chatReference, QString squareId)
{
    return withErrorText(sendForObject(
        m_client, "POST",
        chatPath(chatReference, QStringLiteral("/chats/"), QStringLiteral("/squares/") + seg(squareId) + QStringLiteral("/attack")),
        std::nullopt));
}

QCoro::Task<Json> ApiDataSource::checkSquareAvailability(double latitude, double longitude)
{
    auto client = m_client;
    const QueryParams query{{QStringLiteral("lat"), decimalText(latitude)}, {QStringLiteral("lng"), decimalText(longitude)}};
    const HttpResponse r = co_await client->get(url(QStringLiteral("/chats/squares/check")), query);
    const Json data = r.data.is_object() ? answer::member(r.data, "data") : Json();
    if (!data.is_object())
        throw PlainFailure(QStringLiteral("Invalid response format"));
    co_return data;
}

}  // namespace zelmo
