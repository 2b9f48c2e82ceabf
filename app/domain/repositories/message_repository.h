/*
 * The contract for reading a chat's messages a page at a time, by limit and offset, and for
 * sending one message.
 */
#pragma once

#include "domain/entities/message.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

class MessageRepository {
public:
    virtual ~MessageRepository() = default;

    virtual QCoro::Task<QList<Message>> getMessagesForChat(QString chatRef, qint64 limit, qint64 offset) = 0;
    // Completes with the server's copy.
    virtual QCoro::Task<Message> sendMessage(Message message) = 0;
};
}  // namespace zelmo
