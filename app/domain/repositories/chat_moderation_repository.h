#pragma once

#include "domain/entities/chat_ban.h"
#include "domain/entities/chat_member.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace zelmo {

// A chat's moderators acting on its members. A chat reference is a chat id or a chat username.
class ChatModerationRepository {
public:
    virtual ~ChatModerationRepository() = default;

    // The id of the user with that username (a leading "@" is dropped).
    virtual QCoro::Task<qint64> getUserIdByUsername(QString username) = 0;
    virtual QCoro::Task<> banChatMember(QString chatRef, qint64 userId, bool permanent, std::optional<QString> reason,
                                        std::optional<qint64> durationHours) = 0;
    virtual QCoro::Task<> unbanChatMember(QString chatRef, qint64 userId) = 0;
    virtual QCoro::Task<QList<ChatBan>> getChatBans(QString chatRef) = 0;
    virtual QCoro::Task<> deleteUserMessages(QString chatRef, qint64 userId) = 0;
    // How many days the chat's messages are kept.
    virtual QCoro::Task<> updateChatTTL(qint64 chatId, qint64 days) = 0;
    virtual QCoro::Task<QList<ChatMember>> getChatMembers(QString chatId) = 0;
    virtual QCoro::Task<> updateChatMember(QString chatId, qint64 userId, std::optional<QString> role,
                                           ChatMemberRights rights) = 0;
};
}  // namespace zelmo
