#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/message_repository.h"

#include <memory>

namespace zelmo {

// MessageRepository over the shared ApiDataSource; failures pass through unchanged.
class MessageRepositoryImpl : public MessageRepository {
public:
    explicit MessageRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<Message>> getMessagesForChat(QString chatRef, qint64 limit, qint64 offset) override;
    QCoro::Task<Message> sendMessage(Message message) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
