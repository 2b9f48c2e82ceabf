// Business points, map areas, check-ins and events.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

namespace {

QString pointPath(const QString& pointId, const QString& suffix = {})
{
    // Point ids are escaped here, so callers hand them over raw.
    return QStringLiteral("/points/") + seg(pointId) + suffix;
}

// The point in the answer: under "data" when dataRule, else "data" or the body.
QCoro::Task<Point> pointAnswer(QCoro::Task<HttpResponse> request, bool dataRule)
{
    const HttpResponse r = co_await std::move(request);
    // Which rule applies is up to the caller: creating, renewing and username changes insist on
    // "data", while lookups and updates also accept a bare point.
    const Json payload = dataRule ? answer::data(r.data) : answer::dataOrBody(r.data);
    co_return Point::fromJson(json::asObject(payload));
}

// "sw_lat", "sw_lng", "ne_lat", "ne_lng".
QueryParams areaQuery(const GeoPoint& northEast, const GeoPoint& southWest)
{
    // Note the order: callers pass the north-east corner first, but the south-west one is written
    // first. Both parameters have the same type, so the compiler will not notice swapped corners.
    return {{QStringLiteral("sw_lat"), decimalText(southWest.latitude)},
            {QStringLiteral("sw_lng"), decimalText(southWest.longitude)},
            {QStringLiteral("ne_lat"), decimalText(northEast.latitude)},
            {QStringLiteral("ne_lng"), decimalText(northEast.longitude)}};
}

// A number cut toward zero; a counter of another kind is not worth failing the dialog over.
qint64 counterOr(const Json& payload, const char* key, qint64 fallback)
{
    const Json value = answer::member(payload, key);
    // A missing key, a null or a text such as "3" gives the fallback, and 2.9 gives 2. The kind is
    // tested first so that asTruncatedInt only ever sees a number.
    return json::isNumber(value) ? json::asTruncatedInt(value) : fallback;
}

// The counters the check-in dialog shows, each on its own falling back to its default.
DailyCheckins readCounters(const Json& payload, bool withRemainingFree)
{
    // A default-built DailyCheckins supplies the fallbacks, so the default numbers are kept in the
    // type and not repeated here.
    const DailyCheckins defaults;
    DailyCheckins out;
    out.dailyCount = counterOr(payload, "daily_count", defaults.dailyCount);
    // Without the flag, remainingFree keeps its default even if the answer has the key. Only
    // createCheckin asks for it.
    if (withRemainingFree)
        out.remainingFree = counterOr(payload, "remaining_free", defaults.remainingFree);
    out.dailyFreeLimit = counterOr(payload, "daily_free_limit", defaults.dailyFreeLimit);
    return out;
}

}  // namespace

QCoro::Task<Point> ApiDataSource::createPointOnMap(NewPoint point)
{
    // Starting from an explicit array matters: a plain Json is null, and with no contacts the loop
    // would leave it null instead of []. The same goes for tags.
    Json contacts = Json::array();
    for (const Json& c : point.contacts)
        contacts.push_back(c);
    Json tags = Json::array();
    for (const QString& t : point.tags)
        tags.push_back(json::str(t));
    // Working hours are the one field tested for emptiness here, and an empty value is sent as
    // null. updatePoint makes no such test and passes its value straight to json::str.
    Json body = object({{"name", json::str(point.name)},
                        {"description", json::str(point.description)},
                        {"emoji", json::str(point.emoji)},
                        {"color", json::str(point.color)},
                        {"phone", json::str(point.phone)},
                        {"website", json::str(point.website)},
                        {"working_hours", point.workingHours.isEmpty() ? Json() : json::str(point.workingHours)},
                        {"latitude", point.latitude},
                        {"longitude", point.longitude},
                        {"chat_id", json::str(point.chatId)},
                        {"auto_renew", point.autoRenew},
                        {"contacts", contacts},
                        {"tags", tags}});
    return pointAnswer(post(QStringLiteral("/points"), std::move(body)), true);
}

QCoro::Task<Point> ApiDataSource::getPointById(QString pointId)
{
    return pointAnswer(get(pointPath(pointId)), false);
}

QCoro::Task<Point> ApiDataSource::getPointByUsername(QString username)
{
    return pointAnswer(get(QStringLiteral("/routing/point/") + seg(username)), false);
}

QCoro::Task<Point> ApiDataSource::updatePoint(QString pointId, PointUpdate changes)
{
    // As in createPointOnMap, an explicit array keeps an empty tag list as []. The list is sent
    // with each update, so changes.tags must be the full set, not just the additions.
    Json tags = Json::array();
    for (const QString& t : changes.tags)
        tags.push_back(json::str(t));
    // Covers a smaller set than creation: position, chat and contacts are not part of an update,
    // so changing those needs more than a new value in PointUpdate.
    Json body = object({{"name", json::str(changes.name)},
                        {"description", json::str(changes.description)},
                        {"emoji", json::str(changes.emoji)},
                        {"color", json::str(changes.color)},
                        {"working_hours", json::str(changes.workingHours)},
                        {"auto_renew", changes.autoRenew},
                        {"phone", json::str(changes.phone)},
                        {"website", json::str(changes.website)},
                        {"tags", std::move(tags)}});
    return pointAnswer(put(pointPath(pointId), std::move(body)), false);
}

QCoro::Task<> ApiDataSource::deletePoint(QString pointId)
{
    co_await del(pointPath(pointId));
}

QCoro::Task<Point> ApiDataSource::renewPoint(QString pointId)
{
    // Unlike an update, the renewed point is read strictly from "data".
    return pointAnswer(post(pointPath(pointId, QStringLiteral("/renew"))), true);
}

QCoro::Task<> ApiDataSource::reportPoint(QString pointId, QString reason)
{
    const Json body = object({{"reason", json::str(reason)}});
    co_await post(pointPath(pointId, QStringLiteral("/report")), body);
}

// Reads leniently: each field is taken only if it has a usable kind, and otherwise stays as a new
// FavoriteToggle has it. One bad field does not spoil the other.
FavoriteToggle favoriteToggleFromJson(const Json& answer)
{
    FavoriteToggle toggle;
    if (!answer.is_object())
        return toggle;
    // Only a real JSON boolean counts; 1 or "true" leaves the starting value alone.
    if (const auto flag = answer.find("is_favorited"); flag != answer.end() && flag->is_boolean())
        toggle.favorite = flag->get<bool>();
    if (const auto count = answer.find("favorites_count"); count != answer.end()) {
        // Whole numbers are read directly, because going through double would lose exactness above
        // 2^53. A fractional form is cut toward zero, so 7.0 and 7.9 both give 7, and text is
        // ignored.
        if (count->is_number_integer())
            toggle.count = count->get<qint64>();
        else if (count->is_number())
            toggle.count = static_cast<qint64>(count->get<double>());
    }
    return toggle;
}

QCoro::Task<FavoriteToggle> ApiDataSource::togglePointFavorite(QString pointId)
{
    const HttpResponse r = co_await post(pointPath(pointId, QStringLiteral("/favorite")));
    // asObject runs before the lenient reader, so that function's own test for a non-object
    // matters to its other callers, not to this one.
    co_return favoriteToggleFromJson(json::asObject(answer::dataOrBody(r.data)));
}

QCoro::Task<QList<Point>> ApiDataSource::getFavoritePoints()
{
    const HttpResponse r = co_await get(QStringLiteral("/points/favorites"));
    co_return answer::readEach<Point>(answer::bodyOrDataList(r.data), &Point::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getMyPoints()
{
    const HttpResponse r = co_await get(QStringLiteral("/points/my"));
    co_return answer::readEach<Point>(answer::listOrEmpty(r.data), &Point::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getPointsByUserId(qint64 userId)
{
    const HttpResponse r = co_await get(QStringLiteral("/users/") + seg(userId) + QStringLiteral("/points"));
    co_return answer::readEach<Point>(answer::listOrEmpty(r.data), &Point::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getPointsByChatId(QString chatId)
{
    const HttpResponse r = co_await get(QStringLiteral("/chats/") + seg(chatId) + QStringLiteral("/points"));
    // The list helper is picked per endpoint: this one uses bareList, while the user's points
    // above use listOrEmpty. Check the shape of the answer before making them alike.
    co_return answer::readEach<Point>(answer::bareList(r.data), &Point::fromJson);
}

QCoro::Task<PointPlacement> ApiDataSource::checkPointPermissions(QString chatId, double latitude, double longitude,
                                                                 qint64 tagCount)
{
    // Query values are text, so the numbers are converted here: coordinates by decimalText, the
    // count by QString::number. Only the number of tags is sent, not the tags.
    const QueryParams query{{QStringLiteral("lat"), decimalText(latitude)},
                            {QStringLiteral("lng"), decimalText(longitude)},
                            {QStringLiteral("chat_id"), chatId},
                            {QStringLiteral("tag_count"), QString::number(tagCount)}};
    const HttpResponse r = co_await get(QStringLiteral("/points/check-permissions"), query);
    // The verdict must be under "data"; a body without that wrapper is not tried as a fallback.
    co_return PointPlacement::fromJson(json::asObject(answer::data(r.data)));
}

QCoro::Task<PointBaseCost> ApiDataSource::getPointBaseCost(QString pointId)
{
    const HttpResponse r = co_await get(pointPath(pointId, QStringLiteral("/base-cost")));
    co_return PointBaseCost::fromJson(json::asObject(answer::data(r.data)));
}

QCoro::Task<QList<UsernameHistoryEntry>> ApiDataSource::getPointUsernameHistory(QString pointId)
{
    const HttpResponse r = co_await get(pointPath(pointId, QStringLiteral("/username-history")));
    co_return UsernameHistoryEntry::listFromJson(answer::objects(answer::listOrEmpty(r.data)));
}

QCoro::Task<Point> ApiDataSource::changePointUsername(QString pointId, QString username)
{
    const Json body = object({{"username", json::str(username)}});
    // The true asks for the point under "data", and withErrorText surrounds both the request and
    // the reading.
    return withErrorText(pointAnswer(put(pointPath(pointId, QStringLiteral("/username")), body), true));
}

QCoro::Task<Point> ApiDataSource::restorePointUsername(QString pointId, QString username)
{
    const Json body = object({{"username", json::str(username)}});
    return withErrorText(pointAnswer(post(pointPath(pointId, QStringLiteral("/username/restore")), body), true));
}

// ---- map areas

QCoro::Task<QList<Chat>> ApiDataSource::getChatsInBounds(GeoPoint northEast, GeoPoint southWest)
{
    // The parameters are in areaQuery's order, north-east and then south-west; the three area
    // reads share it so that they ask for the same rectangle in the same way.
    const QueryParams query = areaQuery(northEast, southWest);
    const HttpResponse r = co_await get(QStringLiteral("/maps/chats"), query);
    co_return answer::readEach<Chat>(answer::areaList(r.data), &Chat::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getPointsInBounds(GeoPoint northEast, GeoPoint southWest)
{
    const QueryParams query = areaQuery(northEast, southWest);
    const HttpResponse r = co_await get(QStringLiteral("/maps/points"), query);
    co_return answer::readEach<Point>(answer::areaList(r.data), &Point::fromJson);
}

QCoro::Task<QList<PointSquareData>> ApiDataSource::getSquaresInBounds(GeoPoint northEast, GeoPoint southWest)
{
    const QueryParams query = areaQuery(northEast, southWest);
    const HttpResponse r = co_await get(QStringLiteral("/maps/squares"), query);
    // answer::objects yields the entries as a list of its own, which is why its size can be used
    // to reserve room. Each of them then becomes one square, in the same order.
    const QList<Json> list = answer::objects(answer::listOrEmpty(r.data));
    QList<PointSquareData> squares;
    squares.reserve(list.size());
    for (const Json& item : list)
        squares.append(PointSquareData::fromJson(item));
    co_return squares;
}

// ---- check-ins

QCoro::Task<ApiDataSource::CheckinResult> ApiDataSource::createCheckin(QString chatId, std::optional<QString> pointId,
                                                                       double latitude, double longitude,
                                                                       bool notifyChat)
{
    Json body = object({{"chat_id", json::str(chatId)}});
    // An unset point leaves "point_id" out altogether, which makes it a check-in to the chat
    // alone.
    if (pointId)
        body["point_id"] = json::str(*pointId);
    body["latitude"] = latitude;
    body["longitude"] = longitude;
    body["notify_chat"] = notifyChat;
    const HttpResponse r = co_await post(QStringLiteral("/checkins"), body);
    const Json payload = json::asObject(answer::dataOrBody(r.data));
    // The check-in may be nested under "checkin" or be the payload itself; a missing or null key
    // selects the second form.
    Json checkin = answer::member(payload, "checkin");
    if (checkin.is_null())
        checkin = payload;
    // Counters come from the outer payload, not from the nested check-in. For {"checkin": {…},
    // "daily_count": 2} the check-in is read from the inner object, dailyCount is 2, and the other
    // two counters fall back to their defaults.
    CheckinResult out{Checkin::fromJson(json::asObject(checkin)), readCounters(payload, true)};
    co_return out;
}

QCoro::Task<DailyCheckins> ApiDataSource::getDailyCheckinCount()
{
    const HttpResponse r = co_await get(QStringLiteral("/checkins/today"));
    // Passing false means remainingFree in this result is just the default and says nothing about
    // today; use the one from createCheckin.
    co_return readCounters(json::asObject(answer::dataOrBody(r.data)), false);
}

// ---- events

QCoro::Task<Event> ApiDataSource::createEvent(QString title, QString description, qint64 pointId,
                                              qint64 rewardPerParticipant, qint64 maxParticipants, DateTime startsAt,
                                              DateTime endsAt)
{
    // Both times go out in UTC, so 12:00 at +03:00 is sent as 09:00 UTC. Neither their order nor
    // the reward and participant numbers are checked here.
    const Json body = object({{"title", json::str(title)},
                              {"description", json::str(description)},
                              {"point_id", pointId},
                              {"reward_per_participant", rewardPerParticipant},
                              {"max_participants", maxParticipants},
                              {"starts_at", json::str(startsAt.toUtc().toIso8601String())},
                              {"ends_at", json::str(endsAt.toUtc().toIso8601String())}});
    const HttpResponse r = co_await post(QStringLiteral("/events"), body);
    co_return Event::fromJson(json::asObject(answer::dataOrBody(r.data)));
}

QCoro::Task<QList<Event>> ApiDataSource::getEventsForPoint(QString pointId)
{
    const HttpResponse r = co_await get(QStringLiteral("/events/point/") + seg(pointId));
    // Here the point id is the last segment behind /events/point/, not a prefix as in pointPath.
    co_return answer::readEach<Event>(answer::bodyOrDataList(r.data), &Event::fromJson);
}

QCoro::Task<> ApiDataSource::deleteEvent(QString eventId)
{
    co_await del(QStringLiteral("/events/") + seg(eventId));
}

QCoro::Task<ApiDataSource::QrToken> ApiDataSource::generateQRToken(QString eventId)
{
    // A POST without a body: the event id in the path is all that the request carries.
    const HttpResponse r = co_await post(QStringLiteral("/events/") + seg(eventId) + QStringLiteral("/qr"));
    const Json payload = answer::dataOrBody(r.data);
    QrToken out;
    out.token = json::asString(answer::member(payload, "token"));
    // The expiry arrives as text and is parsed only after it has been read as a string, so a
    // caller gets a DateTime to compare, not raw text.
    out.expiresAt = DateTime::parse(json::asString(answer::member(payload, "expires_at")));
    co_return out;
}

QCoro::Task<ApiDataSource::QrScan> ApiDataSource::scanEventQR(QString token)
{
    const Json body = object({{"token", json::str(token)}});
    const HttpResponse r = co_await post(QStringLiteral("/events/scan"), body);
    const Json payload = answer::dataOrBody(r.data);
    QrScan out;
    // Both numbers are read with 0 as the fallback, so a caller cannot tell a reward of 0 from one
    // that the answer did not give.
    out.reward = answer::truncatedNumberOr(answer::member(payload, "reward"), 0);
    out.participantUserId = answer::truncatedNumberOr(answer::member(payload, "participant_user_id"), 0);
    co_return out;
}

}  // namespace zelmo
