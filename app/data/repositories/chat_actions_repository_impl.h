/*
 * Declares the message, user and membership actions of a chat as overrides that run on one
 * ApiDataSource. The class keeps no other state, so calls do not depend on each other through it
 * and need no order.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/chat_actions_repository.h"

#include <memory>

namespace zelmo {

// ChatActionsRepository over the shared ApiDataSource; failures pass through unchanged.
class ChatActionsRepositoryImpl : public ChatActionsRepository {
public:
    explicit ChatActionsRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<> deleteMessage(QString messageId) override;
    QCoro::Task<> pinMessage(QString messageId, bool pinned) override;
    QCoro::Task<> reportMessage(QString messageId, QString reason) override;
    QCoro::Task<> addReaction(QString messageId, QString emoji) override;
    QCoro::Task<> removeReaction(QString messageId, QString emoji) override;
    // Yields a bare integer, not a message or a list of them.
    QCoro::Task<qint64> getMessageContext(QString messageId, QString chatRef) override;
    QCoro::Task<QList<FoundUser>> searchUsers(QString query) override;
    QCoro::Task<Chat> startDirectChat(qint64 userId) override;
    QCoro::Task<> blockUser(qint64 userId) override;
    QCoro::Task<QList<LeaderboardEntry>> getChatLeaderboard(QString chatId) override;
    QCoro::Task<ReferralInvite> createReferralInvite(QString chatId) override;
    QCoro::Task<> leaveChat(QString chatId) override;
    // Sets the state given instead of toggling it, so the caller has to know which one it wants.
    QCoro::Task<> setChatNotifications(QString chatId, bool enabled) override;
    QCoro::Task<> clearChatMessages(QString chatId) override;

private:
    // Shared ownership: the data source lives at least as long as this repository.
    std::shared_ptr<ApiDataSource> m_api;
};
}  // namespace zelmo
