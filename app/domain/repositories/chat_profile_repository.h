#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/username_history.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zelmo {

// A chat's own profile as its owner edits it: look, rules and username. An absent optional leaves
// that field as it is.
class ChatProfileRepository {
public:
    virtual ~ChatProfileRepository() = default;

    // chatRef: a chat id or a chat username.
    virtual QCoro::Task<ChatWithActions> getChatById(QString chatRef) = 0;
    // Completes with the server's copy.
    virtual QCoro::Task<Chat> updateChatProfile(QString chatId, QString name, std::optional<QString> description,
                                                std::optional<QString> color, std::optional<QString> icon,
                                                std::optional<qint64> background, std::optional<bool> allowPoints,
                                                std::optional<bool> allowMessages,
                                                std::optional<qint64> pointCreationFee,
                                                std::optional<bool> autobanEnabled) = 0;
    virtual QCoro::Task<Chat> updateChatUsername(QString chatId, QString username) = 0;
    virtual QCoro::Task<Chat> restoreChatUsername(QString chatId, QString username) = 0;
    // The chat's released usernames that can still be taken back.
    virtual QCoro::Task<QList<UsernameHistoryEntry>> getChatUsernameHistory(QString chatId) = 0;
};
}  // namespace zelmo
