#pragma once

#include "domain/entities/message.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// A direct chat's sending where it differs from a group chat's.
class DirectMessageRepository {
public:
    virtual ~DirectMessageRepository() = default;

    // Sends the text to the direct chat as the signed-in user; answers the server's message.
    virtual QCoro::Task<Message> sendText(qint64 chatId, QString text) = 0;
};
}  // namespace zelmo
