#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/territory_square.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// Chats and their territory. A chat reference is a chat id or a chat username. Joining and the
// square changes give nothing back: the territory is loaded again after a change.
class ChatRepository {
public:
    virtual ~ChatRepository() = default;

    virtual QCoro::Task<QList<Chat>> getUserChats() = 0;
    virtual QCoro::Task<ChatWithActions> getChatById(QString chatRef) = 0;
    virtual QCoro::Task<ChatWithActions> getChatByUsername(QString username) = 0;
    virtual QCoro::Task<Chat> createChat(QString name, QString color, QString icon, double latitude,
                                         double longitude) = 0;
    virtual QCoro::Task<> joinChatAsMember(QString chatRef) = 0;
    virtual QCoro::Task<TerritoryData> getTerritoryData(QString chatRef) = 0;
    virtual QCoro::Task<> addSquare(QString chatRef, double latitude, double longitude) = 0;
    virtual QCoro::Task<> attackSquare(QString chatRef, QString squareId) = 0;
    virtual QCoro::Task<> upgradeSquare(QString chatRef, QString squareId) = 0;
};
}  // namespace zelmo
