/*
 * Forwards chat lookup, creation, joining and territory calls to the ApiDataSource, returning its
 * tasks directly. No result is kept here, so a repeated call asks the data source again.
 */
#include "data/repositories/chat_repository_impl.h"

namespace zelmo {

ChatRepositoryImpl::ChatRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<QList<Chat>> ChatRepositoryImpl::getUserChats()
{
    return m_api->getUserChats();
}

QCoro::Task<ChatWithActions> ChatRepositoryImpl::getChatById(QString chatRef)
{
    return m_api->getChatById(std::move(chatRef));
}

QCoro::Task<ChatWithActions> ChatRepositoryImpl::getChatByUsername(QString username)
{
    return m_api->getChatByUsername(std::move(username));
}

QCoro::Task<Chat> ChatRepositoryImpl::createChat(QString name, QString color, QString icon, double latitude,
                                                 double longitude)
{
    // Name, color and icon are all strings and must keep this order; latitude goes before
    // longitude.
    return m_api->createChat(std::move(name), std::move(color), std::move(icon), latitude, longitude);
}

QCoro::Task<> ChatRepositoryImpl::joinChatAsMember(QString chatRef)
{
    return m_api->joinChatAsMember(std::move(chatRef));
}

QCoro::Task<TerritoryData> ChatRepositoryImpl::getTerritoryData(QString chatRef)
{
    return m_api->getTerritoryData(std::move(chatRef));
}

QCoro::Task<> ChatRepositoryImpl::addSquare(QString chatRef, double latitude, double longitude)
{
    // Names the new square by coordinates, whereas attacking and upgrading name an existing one by
    // its id.
    return m_api->addSquare(std::move(chatRef), latitude, longitude);
}

QCoro::Task<> ChatRepositoryImpl::attackSquare(QString chatRef, QString squareId)
{
    // The chat reference goes first, then the square: both are strings, so a swap would compile.
    return m_api->attackSquare(std::move(chatRef), std::move(squareId));
}

QCoro::Task<> ChatRepositoryImpl::upgradeSquare(QString chatRef, QString squareId)
{
    return m_api->upgradeSquare(std::move(chatRef), std::move(squareId));
}

}  // namespace zelmo
