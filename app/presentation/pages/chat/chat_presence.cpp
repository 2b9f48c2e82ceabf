#include "presentation/pages/chat/chat_presence.h"

#include "core/async/detached.h"
#include "data/datasources/socket_data_source.h"
#include "data/sync/sync_service.h"
#include "domain/usecases/get_chat_messages_usecase.h"

#include <QHash>

#include <utility>

namespace zelmo {

namespace {

// Holds the use case until the answer is in: the presence may go with the screen meanwhile.
QCoro::Task<> readNewestPage(std::shared_ptr<GetChatMessagesUsecase> messages, QString chatId)
{
    co_await messages->execute(chatId, 1, 0);
}

// How many screens hold each chat open.
QHash<QString, int>& openScreens()
{
    static QHash<QString, int> counts;
    return counts;
}

}  // namespace

SocketChatPresence::SocketChatPresence(std::shared_ptr<SocketDataSource> socket, std::shared_ptr<SyncService> sync,
                                       std::shared_ptr<GetChatMessagesUsecase> messages)
    : m_socket(std::move(socket)), m_sync(std::move(sync)), m_messages(std::move(messages))
{
}

SocketChatPresence::~SocketChatPresence()
{
    for (const QString& chatId : std::exchange(m_open, {}))
        letGo(chatId);
}

void SocketChatPresence::join(QString chatId)
{
    m_socket->joinChat(chatId);
}

void SocketChatPresence::leave(QString chatId)
{
    m_socket->leaveChat(chatId);
}

void SocketChatPresence::markRead(QString chatId)
{
    if (!m_open.contains(chatId)) {
        m_open.insert(chatId);
        ++openScreens()[chatId];
    }
    detached(m_sync->markChatRead(chatId), QStringLiteral("mark read"));
}

void SocketChatPresence::markInactive(QString chatId)
{
    if (m_open.remove(chatId))
        letGo(chatId);
}

// A screen that replaced this one may have opened the chat already: the chat list counts it only
// once no screen shows it.
void SocketChatPresence::letGo(const QString& chatId)
{
    int& count = openScreens()[chatId];
    if (--count > 0)
        return;
    openScreens().remove(chatId);
    m_sync->markChatInactive(chatId);
}

QCoro::Task<> SocketChatPresence::markReadOnServer(QString chatId)
{
    return readNewestPage(m_messages, chatId);
}

}  // namespace zelmo
