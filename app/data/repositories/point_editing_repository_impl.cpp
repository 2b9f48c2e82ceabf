#include "data/repositories/point_editing_repository_impl.h"

namespace zelmo {

PointEditingRepositoryImpl::PointEditingRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<PointSquareData>> PointEditingRepositoryImpl::squaresInBounds(GeoPoint northEast,
                                                                               GeoPoint southWest)
{
    const QList<Json> list = co_await m_api->getSquaresInBounds(northEast, southWest);
    QList<PointSquareData> squares;
    squares.reserve(list.size());
    for (const Json& item : list)
        squares.append(PointSquareData::fromJson(item));
    co_return squares;
}

QCoro::Task<PointPlacement> PointEditingRepositoryImpl::placementAt(QString chatId, double latitude, double longitude,
                                                                    qint64 tagCount)
{
    const Json answer = co_await m_api->checkPointPermissions(std::move(chatId), latitude, longitude, tagCount);
    co_return PointPlacement::fromJson(answer);
}

QCoro::Task<Point> PointEditingRepositoryImpl::createPoint(NewPoint point)
{
    return m_api->createPointOnMap(std::move(point));
}

QCoro::Task<Point> PointEditingRepositoryImpl::updatePoint(QString pointId, PointUpdate changes)
{
    Json tags = Json::array();
    for (const QString& t : changes.tags)
        tags.push_back(json::str(t));
    Json body = Json::object();
    body["name"] = json::str(changes.name);
    body["description"] = json::str(changes.description);
    body["emoji"] = json::str(changes.emoji);
    body["color"] = json::str(changes.color);
    body["working_hours"] = json::str(changes.workingHours);
    body["auto_renew"] = changes.autoRenew;
    body["phone"] = json::str(changes.phone);
    body["website"] = json::str(changes.website);
    body["tags"] = std::move(tags);
    return m_api->updatePoint(std::move(pointId), std::move(body));
}

QCoro::Task<> PointEditingRepositoryImpl::deletePoint(QString pointId) { return m_api->deletePoint(std::move(pointId)); }

QCoro::Task<PointBaseCost> PointEditingRepositoryImpl::usernameBaseCost(QString pointId)
{
    QCoro::Task<Json> request = m_api->getPointBaseCost(std::move(pointId));
    const Json answer = co_await std::move(request);
    co_return PointBaseCost::fromJson(answer);
}

QCoro::Task<QList<UsernameHistoryEntry>> PointEditingRepositoryImpl::usernameHistory(QString pointId)
{
    QCoro::Task<QList<Json>> request = m_api->getPointUsernameHistory(std::move(pointId));
    const QList<Json> entries = co_await std::move(request);
    co_return UsernameHistoryEntry::listFromJson(entries);
}

QCoro::Task<Point> PointEditingRepositoryImpl::changeUsername(QString pointId, QString username)
{
    return m_api->changePointUsername(std::move(pointId), std::move(username));
}

QCoro::Task<Point> PointEditingRepositoryImpl::restoreUsername(QString pointId, QString username)
{
    return m_api->restorePointUsername(std::move(pointId), std::move(username));
}

}  // namespace zelmo
