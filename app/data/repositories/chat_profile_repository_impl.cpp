/*
 * Forwards reads and edits of a chat's profile to the ApiDataSource and hands back its tasks
 * without waiting on them.
 */
#include "data/repositories/chat_profile_repository_impl.h"

namespace zelmo {

ChatProfileRepositoryImpl::ChatProfileRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<ChatWithActions> ChatProfileRepositoryImpl::getChatById(QString chatRef)
{
    return m_api->getChatById(std::move(chatRef));
}

QCoro::Task<Chat> ChatProfileRepositoryImpl::updateChatProfile(
    QString chatId, QString name, std::optional<QString> description, std::optional<QString> color,
    std::optional<QString> icon, std::optional<qint64> background, std::optional<bool> allowPoints,
    std::optional<bool> allowMessages, std::optional<qint64> pointCreationFee, std::optional<bool> autobanEnabled)
{
    // The optionals are passed on as they are, so unset stays distinct from false, zero or an
    // empty text. Several neighbours share a type, for example allowPoints and allowMessages, so
    // their order must be kept by hand.
    return m_api->updateChatProfile(std::move(chatId), std::move(name), std::move(description), std::move(color),
                                    std::move(icon), background, allowPoints, allowMessages, pointCreationFee,
                                    autobanEnabled);
}

QCoro::Task<Chat> ChatProfileRepositoryImpl::updateChatUsername(QString chatId, QString username)
{
    return m_api->updateChatUsername(std::move(chatId), std::move(username));
}

QCoro::Task<Chat> ChatProfileRepositoryImpl::restoreChatUsername(QString chatId, QString username)
{
    // Kept apart from updateChatUsername although the arguments match, because the data source has
    // a separate operation for it.
    return m_api->restoreChatUsername(std::move(chatId), std::move(username));
}

QCoro::Task<QList<UsernameHistoryEntry>> ChatProfileRepositoryImpl::getChatUsernameHistory(QString chatId)
{
    return m_api->getChatUsernameHistory(std::move(chatId));
}

}  // namespace zelmo
