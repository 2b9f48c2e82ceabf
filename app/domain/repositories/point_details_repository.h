#pragma once

#include "domain/entities/event.h"
#include "domain/entities/point.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zelmo {

// A scanned event code as the owner's redemption answers it.
struct EventQrScan {
    qint64 reward = 0;
    qint64 participantUserId = 0;
};

// What the point details page asks of the server: the point, the viewer, favourite, check-in,
// report, renewal, and the point's events with their codes. Failures pass through unchanged.
class PointDetailsRepository {
public:
    virtual ~PointDetailsRepository() = default;

    // The signed-in user's id; nothing when it is not known.
    virtual QCoro::Task<std::optional<qint64>> currentUserId() = 0;
    virtual QCoro::Task<Point> pointById(QString pointId) = 0;
    virtual QCoro::Task<Point> pointByUsername(QString username) = 0;
    virtual QCoro::Task<FavoriteToggle> toggleFavorite(QString pointId) = 0;
    // A check-in at the point that the chat is told about.
    virtual QCoro::Task<> checkinAt(QString chatId, QString pointId, double latitude, double longitude) = 0;
    virtual QCoro::Task<> reportPoint(QString pointId, QString reason) = 0;
    virtual QCoro::Task<Point> renewPoint(QString pointId) = 0;
    virtual QCoro::Task<> joinChat(QString chatId) = 0;

    virtual QCoro::Task<QList<Event>> eventsForPoint(QString pointId) = 0;
    virtual QCoro::Task<> deleteEvent(QString eventId) = 0;
    virtual QCoro::Task<EventQrToken> eventQrToken(QString eventId) = 0;
    virtual QCoro::Task<EventQrScan> redeemEventQr(QString token) = 0;
};

}  // namespace zelmo
