/*
 * Gives callers profile data as entities. The data source already returns typed values, so this
 * class adds no conversion, cache or error handling, and a failed request reaches the caller as an
 * exception.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/profile_repository.h"

#include <memory>

namespace zelmo {

// ProfileRepository over an ApiDataSource; list answers are read into entities here.
class ProfileRepositoryImpl : public ProfileRepository {
public:
    explicit ProfileRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<UsernameHistoryEntry>> myUsernameHistory() override;
    // Answers with a User, so the caller gets the result without a second request.
    QCoro::Task<User> changeMyUsername(QString username) override;
    QCoro::Task<User> restoreMyUsername(QString username) override;
    QCoro::Task<QList<ReputationEvent>> myReputationEvents() override;
    QCoro::Task<QList<Point>> myPoints() override;
    QCoro::Task<QList<Point>> myFavoritePoints() override;
    QCoro::Task<QList<Point>> userPoints(qint64 userId) override;
    QCoro::Task<QList<Chat>> userPublicChats(qint64 userId) override;
    QCoro::Task<ReputationSummary> userReputation(qint64 userId) override;
    QCoro::Task<qint64> chatReputation(QString chatId, qint64 userId) override;

private:
    // Must not be null, as the methods use it unchecked.
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
