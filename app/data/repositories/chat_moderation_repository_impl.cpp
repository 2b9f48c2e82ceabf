/*
 * Forwards moderation calls, such as bans, member rights and message lifetime, to the
 * ApiDataSource and returns its tasks unchanged. Nothing is checked or cached on the way, so
 * values arrive there as the caller gave them.
 */
#include "data/repositories/chat_moderation_repository_impl.h"

namespace zelmo {

ChatModerationRepositoryImpl::ChatModerationRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api))
{
}

// Turns a username into the numeric form in which the ban and message removal calls take their
// user.
QCoro::Task<qint64> ChatModerationRepositoryImpl::getUserIdByUsername(QString username)
{
    return m_api->getUserIdByUsername(std::move(username));
}

QCoro::Task<> ChatModerationRepositoryImpl::banChatMember(QString chatRef, qint64 userId, bool permanent,
                                                          std::optional<QString> reason,
                                                          std::optional<qint64> durationHours)
{
    // The permanent flag and the duration travel side by side; nothing here makes one exclude the
    // other. An unset reason or duration stays unset.
    return m_api->banChatMember(std::move(chatRef), userId, permanent, std::move(reason), durationHours);
}

QCoro::Task<> ChatModerationRepositoryImpl::unbanChatMember(QString chatRef, qint64 userId)
{
    return m_api->unbanChatMember(std::move(chatRef), userId);
}

QCoro::Task<QList<ChatBan>> ChatModerationRepositoryImpl::getChatBans(QString chatRef)
{
    return m_api->getChatBans(std::move(chatRef));
}

QCoro::Task<> ChatModerationRepositoryImpl::deleteUserMessages(QString chatRef, qint64 userId)
{
    return m_api->deleteUserMessages(std::move(chatRef), userId);
}

QCoro::Task<> ChatModerationRepositoryImpl::updateChatTTL(qint64 chatId, qint64 days)
{
    return m_api->updateChatTTL(chatId, days);
}

QCoro::Task<QList<ChatMember>> ChatModerationRepositoryImpl::getChatMembers(QString chatId)
{
    return m_api->getChatMembers(std::move(chatId));
}

QCoro::Task<> ChatModerationRepositoryImpl::updateChatMember(QString chatId, qint64 userId, std::optional<QString> role,
                                                             ChatMemberRights rights)
{
    // An unset role is passed on as unset, while the rights are always sent along.
    return m_api->updateChatMember(std::move(chatId), userId, std::move(role), rights);
}

}  // namespace zelmo
