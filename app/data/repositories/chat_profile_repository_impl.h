/*
 * Declares profile reading, profile editing and username handling for a chat over one
 * ApiDataSource. The edits give back a Chat, so a caller can take the result from the answer.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/chat_profile_repository.h"

#include <memory>

namespace zelmo {

// ChatProfileRepository over the shared ApiDataSource; failures pass through unchanged.
class ChatProfileRepositoryImpl : public ChatProfileRepository {
public:
    explicit ChatProfileRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    // ChatRepositoryImpl offers the same lookup, and both end in the same data source method.
    QCoro::Task<ChatWithActions> getChatById(QString chatRef) override;
    // Only the chat id and the name are mandatory; to leave another value unset, pass
    // std::nullopt, not false or 0.
    QCoro::Task<Chat> updateChatProfile(QString chatId, QString name, std::optional<QString> description,
                                        std::optional<QString> color, std::optional<QString> icon,
                                        std::optional<qint64> background, std::optional<bool> allowPoints,
                                        std::optional<bool> allowMessages, std::optional<qint64> pointCreationFee,
                                        std::optional<bool> autobanEnabled) override;
    QCoro::Task<Chat> updateChatUsername(QString chatId, QString username) override;
    QCoro::Task<Chat> restoreChatUsername(QString chatId, QString username) override;
    QCoro::Task<QList<UsernameHistoryEntry>> getChatUsernameHistory(QString chatId) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};
}  // namespace zelmo
