#pragma once

#include "domain/entities/chat.h"
#include "domain/entities/referral_invite.h"
#include "domain/entities/user_listing.h"

#include <QList>

#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

// A chat's people and what a person does inside the chat: act on a message, turn a sender into a
// direct chat, or change their own membership.
class ChatActionsRepository {
public:
    virtual ~ChatActionsRepository() = default;

    virtual QCoro::Task<> deleteMessage(QString messageId) = 0;
    virtual QCoro::Task<> pinMessage(QString messageId, bool pinned) = 0;
    virtual QCoro::Task<> reportMessage(QString messageId, QString reason) = 0;
    virtual QCoro::Task<> addReaction(QString messageId, QString emoji) = 0;
    virtual QCoro::Task<> removeReaction(QString messageId, QString emoji) = 0;
    // The message's offset in the chat's history, for loading the page that holds it.
    virtual QCoro::Task<qint64> getMessageContext(QString messageId, QString chatRef) = 0;
    // Users whose name or username matches the query, to start a direct chat with.
    virtual QCoro::Task<QList<FoundUser>> searchUsers(QString query) = 0;
    // The direct chat with the user, opened on the server when none exists yet.
    virtual QCoro::Task<Chat> startDirectChat(qint64 userId) = 0;
    virtual QCoro::Task<> blockUser(qint64 userId) = 0;
    // Best first, as the server ranks them.
    virtual QCoro::Task<QList<LeaderboardEntry>> getChatLeaderboard(QString chatId) = 0;
    virtual QCoro::Task<ReferralInvite> createReferralInvite(QString chatId) = 0;
    virtual QCoro::Task<> leaveChat(QString chatId) = 0;
    virtual QCoro::Task<> setChatNotifications(QString chatId, bool enabled) = 0;
    // Removes every message of the chat for everyone.
    virtual QCoro::Task<> clearChatMessages(QString chatId) = 0;
};
}  // namespace zelmo
