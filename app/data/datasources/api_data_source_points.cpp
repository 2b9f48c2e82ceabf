// Business points, map areas, check-ins and events.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

namespace {

QString pointPath(const QString& pointId, const QString& suffix = {})
{
    return QStringLiteral("/points/") + seg(pointId) + suffix;
}

QCoro::Task<Point> sendForPoint(std::shared_ptr<HttpClient> client, QByteArray method, QString path,
                                std::optional<Json> body, bool dataRule)
{
    HttpRequest request;
    request.method = method;
    request.url = url(path);
    request.body = std::move(body);
    const HttpResponse r = co_await client->send(std::move(request));
    const Json payload = dataRule ? answer::data(r.data) : answer::dataOrBody(r.data);
    co_return Point::fromJson(answer::requireObject(payload));
}

}  // namespace

QCoro::Task<Point> ApiDataSource::createPointOnMap(NewPoint point)
{
    Json contacts = Json::array();
    for (const Json& c : point.contacts)
        contacts.push_back(c);
    Json tags = Json::array();
    for (const QString& t : point.tags)
        tags.push_back(json::str(t));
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
    return sendForPoint(m_client, "POST", QStringLiteral("/points"), std::move(body), true);
}

QCoro::Task<Point> ApiDataSource::getPointById(QString pointId)
{
    return sendForPoint(m_client, "GET", pointPath(pointId), std::nullopt, false);
}

QCoro::Task<Point> ApiDataSource::getPointByUsername(QString username)
{
    return sendForPoint(m_client, "GET", QStringLiteral("/routing/point/") + seg(username), std::nullopt, false);
}

QCoro::Task<Point> ApiDataSource::updatePoint(QString pointId, Json changes)
{
    return sendForPoint(m_client, "PUT", pointPath(pointId), std::move(changes), false);
}

QCoro::Task<> ApiDataSource::deletePoint(QString pointId)
{
    auto client = m_client;
    co_await client->del(url(pointPath(pointId)));
}

QCoro::Task<Point> ApiDataSource::renewPoint(QString pointId)
{
    return sendForPoint(m_client, "POST", pointPath(pointId, QStringLiteral("/renew")), std::nullopt, true);
}

QCoro::Task<> ApiDataSource::reportPoint(QString pointId, QString reason)
{
    auto client = m_client;
    const Json body = object({{"reason", json::str(reason)}});
    co_await client->post(url(pointPath(pointId, QStringLiteral("/report"))), body);
}

QCoro::Task<Json> ApiDataSource::togglePointFavorite(QString pointId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->post(url(pointPath(pointId, QStringLiteral("/favorite"))));
    co_return answer::requireObject(answer::dataOrBody(r.data));
}

QCoro::Task<QList<Point>> ApiDataSource::getFavoritePoints()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/points/favorites")));
    co_return answer::readEach<Point>(answer::bodyOrDataList(r.data), &Point::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getMyPoints()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/points/my")));
    co_return answer::readEach<Point>(answer::listOrEmpty(r.data), &Point::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getPointsByUserId(qint64 userId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/") + seg(userId) + QStringLiteral("/points")));
    co_return answer::readEach<Point>(answer::listOrEmpty(r.data), &Point::fromJson);
}

QCoro::Task<QList<Point>> ApiDataSource::getPointsByChatId(QString chatId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/chats/") + seg(chatId) + QStringLiteral("/points")));
    co_return answer::readEach<Point>(answer::bareList(r.data), &Point::fromJson);
}

QCoro::Task<Json> ApiDataSource::checkPointPermissions(QString chatId, double latitude, double longitude,
                                                       qint64 tagCount)
{
    auto client = m_client;
    const QueryParams query{{QStringLiteral("lat"), decimalText(latitude)},
                            {QStringLiteral("lng"), decimalText(longitude)},
                            {QStringLiteral("chat_id"), chatId},
                            {QStringLiteral("tag_count"), QString::number(tagCount)}};
    const HttpResponse r = co_await client->get(url(QStringLiteral("/points/check-permissions")), query);
    co_return answer::requireObject(answer::data(r.data));
}

QCoro::Task<Json> ApiDataSource::getPointBaseCost(QString pointId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(pointPath(pointId, QStringLiteral("/base-cost"))));
    co_return answer::requireObject(answer::data(r.data));
}

QCoro::Task<QList<Json>> ApiDataSource::getPointUsernameHistory(QString pointId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(pointPath(pointId, QStringLiteral("/username-history"))));
    co_return answer::objects(answer::listOrEmpty(r.data));
}

QCoro::Task<Point> ApiDataSource::changePointUsername(QString pointId, QString username)
{
    return withErrorText(sendForPoint(m_client, "PUT", pointPath(pointId, QStringLiteral("/username")),
                                      object({{"username", json::str(username)}}), true));
}

QCoro::Task<Point> ApiDataSource::restorePointUsername(QString pointId, QString username)
{
    return withErrorText(sendForPoint(m_client, "POST", pointPath(pointId, QStringLiteral("/username/restore")),
                                      object({{"username", json::str(username)}}), true));
}

}  // namespace zelmo
