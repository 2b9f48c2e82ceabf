/*
 * Declares the chat and territory operations on top of one ApiDataSource, which is the class's
 * only state.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/chat_repository.h"

#include <memory>

namespace zelmo {

// ChatRepository over the shared ApiDataSource; failures pass through unchanged.
class ChatRepositoryImpl : public ChatRepository {
public:
    explicit ChatRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<Chat>> getUserChats() override;
    // This and the lookup by username return ChatWithActions, while the list and the creation give
    // plain Chat values.
    QCoro::Task<ChatWithActions> getChatById(QString chatRef) override;
    QCoro::Task<ChatWithActions> getChatByUsername(QString username) override;
    QCoro::Task<Chat> createChat(QString name, QString color, QString icon, double latitude, double longitude) override;
    QCoro::Task<> joinChatAsMember(QString chatRef) override;
    QCoro::Task<TerritoryData> getTerritoryData(QString chatRef) override;
    QCoro::Task<> addSquare(QString chatRef, double latitude, double longitude) override;
    QCoro::Task<> attackSquare(QString chatRef, QString squareId) override;
    QCoro::Task<> upgradeSquare(QString chatRef, QString squareId) override;

private:
    // Must be non-null, as the overrides use it untested. Holding a share keeps it alive as long
    // as the repository.
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
