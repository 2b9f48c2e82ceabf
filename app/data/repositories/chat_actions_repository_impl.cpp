/*
 * Passes chat and message actions to the ApiDataSource and returns its tasks as they are. The
 * methods are plain functions, not coroutines, so they keep no frame of their own and a failure
 * reaches whoever awaits the returned task. Arguments taken by value are moved on, which spares a
 * second copy of the strings.
 */
#include "data/repositories/chat_actions_repository_impl.h"

namespace zelmo {

// The pointer must not be null: the methods dereference it without a test.
ChatActionsRepositoryImpl::ChatActionsRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<> ChatActionsRepositoryImpl::deleteMessage(QString messageId)
{
    return m_api->deleteMessage(std::move(messageId));
}

QCoro::Task<> ChatActionsRepositoryImpl::pinMessage(QString messageId, bool pinned)
{
    // The flag goes along with the id, so pinning and unpinning share this one call.
    return m_api->pinMessage(std::move(messageId), pinned);
}

QCoro::Task<> ChatActionsRepositoryImpl::reportMessage(QString messageId, QString reason)
{
    return m_api->reportMessage(std::move(messageId), std::move(reason));
}

QCoro::Task<> ChatActionsRepositoryImpl::addReaction(QString messageId, QString emoji)
{
    return m_api->addReaction(std::move(messageId), std::move(emoji));
}

QCoro::Task<> ChatActionsRepositoryImpl::removeReaction(QString messageId, QString emoji)
{
    return m_api->removeReaction(std::move(messageId), std::move(emoji));
}

QCoro::Task<qint64> ChatActionsRepositoryImpl::getMessageContext(QString messageId, QString chatRef)
{
    // Both arguments are strings, so swapping them would still compile: the message comes first,
    // then the chat.
    return m_api->getMessageContext(std::move(messageId), std::move(chatRef));
}

QCoro::Task<QList<FoundUser>> ChatActionsRepositoryImpl::searchUsers(QString query)
{
    return m_api->searchUsers(std::move(query));
}

QCoro::Task<Chat> ChatActionsRepositoryImpl::startDirectChat(qint64 userId)
{
    return m_api->startDirectChat(userId);
}

QCoro::Task<> ChatActionsRepositoryImpl::blockUser(qint64 userId)
{
    return m_api->blockUser(userId);
}

QCoro::Task<QList<LeaderboardEntry>> ChatActionsRepositoryImpl::getChatLeaderboard(QString chatId)
{
    return m_api->getChatLeaderboard(std::move(chatId));
}

QCoro::Task<ReferralInvite> ChatActionsRepositoryImpl::createReferralInvite(QString chatId)
{
    return m_api->createReferralInvite(std::move(chatId));
}

QCoro::Task<> ChatActionsRepositoryImpl::leaveChat(QString chatId)
{
    return m_api->leaveChat(std::move(chatId));
}

QCoro::Task<> ChatActionsRepositoryImpl::setChatNotifications(QString chatId, bool enabled)
{
    // The data source knows this as a member setting, hence the different name; the flag is passed
    // on unchanged.
    return m_api->updateChatMemberSettings(std::move(chatId), enabled);
}

QCoro::Task<> ChatActionsRepositoryImpl::clearChatMessages(QString chatId)
{
    return m_api->clearChatMessages(std::move(chatId));
}

}  // namespace zelmo
