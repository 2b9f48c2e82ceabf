/*
 * Loads and changes profile data through the data source, returning its tasks unawaited. Calls
 * about the user's own profile pass no user id and leave it to the data source whose account is
 * meant; the others pass on the id they are given, unchecked.
 */
#include "data/repositories/profile_repository_impl.h"

namespace zelmo {

ProfileRepositoryImpl::ProfileRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<UsernameHistoryEntry>> ProfileRepositoryImpl::myUsernameHistory()
{
    return m_api->getMyUsernameHistory();
}

QCoro::Task<User> ProfileRepositoryImpl::changeMyUsername(QString username)
{
    return m_api->updateMyUsername(std::move(username));
}

// A request of its own, apart from the change above, though both take a username and give back a
// User.
QCoro::Task<User> ProfileRepositoryImpl::restoreMyUsername(QString username)
{
    return m_api->restoreMyUsername(std::move(username));
}

QCoro::Task<QList<ReputationEvent>> ProfileRepositoryImpl::myReputationEvents()
{
    return m_api->getMyReputationEvents();
}

QCoro::Task<QList<Point>> ProfileRepositoryImpl::myPoints()
{
    return m_api->getMyPoints();
}

QCoro::Task<QList<Point>> ProfileRepositoryImpl::myFavoritePoints()
{
    return m_api->getFavoritePoints();
}

QCoro::Task<QList<Point>> ProfileRepositoryImpl::userPoints(qint64 userId)
{
    return m_api->getPointsByUserId(userId);
}

QCoro::Task<QList<Chat>> ProfileRepositoryImpl::userPublicChats(qint64 userId)
{
    return m_api->getUserPublicChats(userId);
}

QCoro::Task<ReputationSummary> ProfileRepositoryImpl::userReputation(qint64 userId)
{
    return m_api->getUserReputation(userId);
}

// The chat is named by text and the user by number; a bare number comes back, not a
// ReputationSummary.
QCoro::Task<qint64> ProfileRepositoryImpl::chatReputation(QString chatId, qint64 userId)
{
    return m_api->getChatReputation(std::move(chatId), userId);
}

}  // namespace zelmo
