/*
 * Loads a point and acts on it, its chat and its events through the data source. Most methods
 * return its task directly and add no coroutine of their own; the check-in and the two QR calls
 * are coroutines, because they drop or convert the answer. These read no member after their await,
 * so the repository is not touched once the answer arrives. Failures reach the caller as
 * exceptions.
 */
#include "data/repositories/point_details_repository_impl.h"

namespace zelmo {

PointDetailsRepositoryImpl::PointDetailsRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<std::optional<qint64>> PointDetailsRepositoryImpl::currentUserId()
{
    return m_api->getCurrentUserId();
}

QCoro::Task<Point> PointDetailsRepositoryImpl::pointById(QString pointId)
{
    return m_api->getPointById(std::move(pointId));
}

QCoro::Task<Point> PointDetailsRepositoryImpl::pointByUsername(QString username)
{
    return m_api->getPointByUsername(std::move(username));
}

QCoro::Task<FavoriteToggle> PointDetailsRepositoryImpl::toggleFavorite(QString pointId)
{
    return m_api->togglePointFavorite(std::move(pointId));
}

QCoro::Task<> PointDetailsRepositoryImpl::checkinAt(QString chatId, QString pointId, double latitude, double longitude)
{
    // Awaited rather than returned, so whatever the data source answers is dropped. The last
    // argument is fixed at true; callers cannot choose it.
    co_await m_api->createCheckin(std::move(chatId), std::move(pointId), latitude, longitude, true);
}

QCoro::Task<> PointDetailsRepositoryImpl::reportPoint(QString pointId, QString reason)
{
    return m_api->reportPoint(std::move(pointId), std::move(reason));
}

QCoro::Task<Point> PointDetailsRepositoryImpl::renewPoint(QString pointId)
{
    return m_api->renewPoint(std::move(pointId));
}

QCoro::Task<> PointDetailsRepositoryImpl::joinChat(QString chatId)
{
    return m_api->joinChatAsMember(std::move(chatId));
}

QCoro::Task<QList<Event>> PointDetailsRepositoryImpl::eventsForPoint(QString pointId)
{
    return m_api->getEventsForPoint(std::move(pointId));
}

QCoro::Task<> PointDetailsRepositoryImpl::deleteEvent(QString eventId)
{
    return m_api->deleteEvent(std::move(eventId));
}

QCoro::Task<EventQrToken> PointDetailsRepositoryImpl::eventQrToken(QString eventId)
{
    const ApiDataSource::QrToken answer = co_await m_api->generateQRToken(std::move(eventId));
    // Filled by position, so this order must match the fields of EventQrToken; the data source's
    // own QrToken type stays hidden from callers.
    co_return EventQrToken{answer.token, answer.expiresAt};
}

QCoro::Task<EventQrScan> PointDetailsRepositoryImpl::redeemEventQr(QString token)
{
    const ApiDataSource::QrScan scan = co_await m_api->scanEventQR(std::move(token));
    // Filled by position as well: the reward first, then the participant's user id.
    co_return EventQrScan{scan.reward, scan.participantUserId};
}

}  // namespace zelmo
