/*
 * Carries out point edits by forwarding them to the data source, whose tasks are mostly returned
 * as they are. The exception is working out the terms of a deletion, which joins two requests into
 * one answer and so runs as a coroutine here. Ids, coordinates and usernames go on unchecked, and
 * nothing is remembered between calls.
 */
#include "data/repositories/point_editing_repository_impl.h"

namespace zelmo {

PointEditingRepositoryImpl::PointEditingRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<PointSquareData>> PointEditingRepositoryImpl::squaresInBounds(GeoPoint northEast, GeoPoint southWest)
{
    return m_api->getSquaresInBounds(northEast, southWest);
}

QCoro::Task<PointPlacement> PointEditingRepositoryImpl::placementAt(QString chatId, double latitude, double longitude,
                                                                    qint64 tagCount)
{
    return m_api->checkPointPermissions(std::move(chatId), latitude, longitude, tagCount);
}

QCoro::Task<Point> PointEditingRepositoryImpl::createPoint(NewPoint point)
{
    return m_api->createPointOnMap(std::move(point));
}

QCoro::Task<Point> PointEditingRepositoryImpl::updatePoint(QString pointId, PointUpdate changes)
{
    return m_api->updatePoint(std::move(pointId), std::move(changes));
}

QCoro::Task<> PointEditingRepositoryImpl::deletePoint(QString pointId)
{
    return m_api->deletePoint(std::move(pointId));
}

// Asks for the chat first and for the point's events after it; if either request throws, no terms
// come back. m_api is read again after the first answer, so the repository must still be alive
// then.
QCoro::Task<PointDeletionTerms> PointEditingRepositoryImpl::deletionTerms(QString pointId, QString chatId)
{
    PointDeletionTerms terms;
    // Bound before the await: g++ 12 destroys temporaries of a co_await expression twice.
    auto chat = m_api->getChatById(std::move(chatId));
    const ChatWithActions answer = co_await std::move(chat);
    // Any role but owner gives false.
    terms.ownsChat = answer.actions.role() == ChatRole::owner;
    auto events = m_api->getEventsForPoint(std::move(pointId));
    const QList<Event> list = co_await std::move(events);
    // A negative balance counts as zero, so one event cannot lower the total of the others: 50,
    // -20 and 30 add 80, not 60.
    for (const Event& e : list)
        terms.eventBanks += std::max<qint64>(0, e.bankBalance());
    co_return terms;
}

QCoro::Task<PointBaseCost> PointEditingRepositoryImpl::usernameBaseCost(QString pointId)
{
    return m_api->getPointBaseCost(std::move(pointId));
}

QCoro::Task<QList<UsernameHistoryEntry>> PointEditingRepositoryImpl::usernameHistory(QString pointId)
{
    return m_api->getPointUsernameHistory(std::move(pointId));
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
