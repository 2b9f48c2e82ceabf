#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/point.h"
#include "domain/entities/user.h"
#include "domain/entities/user_listing.h"
#include "domain/entities/username_history.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// Profiles on the server: the signed-in user's username and reputation history, own and favourite
// points, and what another user shows (points, public chats, reputation). Failures pass through
// unchanged.
class ProfileRepository {
public:
    virtual ~ProfileRepository() = default;

    virtual QCoro::Task<QList<UsernameHistoryEntry>> myUsernameHistory() = 0;
    // Both complete with the account as the server now holds it.
    virtual QCoro::Task<User> changeMyUsername(QString username) = 0;
    virtual QCoro::Task<User> restoreMyUsername(QString username) = 0;
    virtual QCoro::Task<QList<ReputationEvent>> myReputationEvents() = 0;
    // The points the signed-in user owns, and those they marked as favourites.
    virtual QCoro::Task<QList<Point>> myPoints() = 0;
    virtual QCoro::Task<QList<Point>> myFavoritePoints() = 0;

    virtual QCoro::Task<QList<Point>> userPoints(qint64 userId) = 0;
    virtual QCoro::Task<QList<Chat>> userPublicChats(qint64 userId) = 0;
    virtual QCoro::Task<ReputationSummary> userReputation(qint64 userId) = 0;
    virtual QCoro::Task<qint64> chatReputation(QString chatId, qint64 userId) = 0;
};

}  // namespace zelmo
