/*
 * Declares the moderation side of a chat, with the ApiDataSource as its only state. Users are
 * named by number throughout, except in the lookup that starts from a username.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/chat_moderation_repository.h"

#include <memory>

namespace zelmo {

// ChatModerationRepository over the shared ApiDataSource; failures pass through unchanged.
class ChatModerationRepositoryImpl : public ChatModerationRepository {
public:
    explicit ChatModerationRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<qint64> getUserIdByUsername(QString username) override;
    QCoro::Task<> banChatMember(QString chatRef, qint64 userId, bool permanent, std::optional<QString> reason,
                                std::optional<qint64> durationHours) override;
    QCoro::Task<> unbanChatMember(QString chatRef, qint64 userId) override;
    QCoro::Task<QList<ChatBan>> getChatBans(QString chatRef) override;
    QCoro::Task<> deleteUserMessages(QString chatRef, qint64 userId) override;
    // Takes the chat as a number, where the other chat calls of this class take text, so the two
    // forms are not interchangeable.
    QCoro::Task<> updateChatTTL(qint64 chatId, qint64 days) override;
    QCoro::Task<QList<ChatMember>> getChatMembers(QString chatId) override;
    QCoro::Task<> updateChatMember(QString chatId, qint64 userId, std::optional<QString> role,
                                   ChatMemberRights rights) override;

private:
    // Set once by the constructor and used by each override, so it has to be non-null.
    std::shared_ptr<ApiDataSource> m_api;
};
}  // namespace zelmo
