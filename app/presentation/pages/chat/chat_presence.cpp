#include "presentation/pages/chat/chat_presence.h"

#include "core/async/detached.h"
#include "data/datasources/socket_data_source.h"
#include "data/sync/sync_service.h"
#include "domain/usecases/get_chat_messages_usecase.h"

namespace zelmo {

namespace {

// Holds the use case until the answer is in: the presence may go with the screen meanwhile.
QCoro::Task<> readNewestPage(std::shared_ptr<GetChatMessagesUsecase> messages, QString chatId)
{
    co_await messages->execute(chatId, 1, 0);
}

}  // namespace

SocketChatPresence::SocketChatPresence(std::shared_ptr<SocketDataSource> socket, std::shared_ptr<SyncService> sync,
                                       std::shared_ptr<GetChatMessagesUsecase> messages)
    : m_socket(std::move(socket)), m_sync(std::move(sync)), m_messages(std::move(messages))
{
}

SocketChatPresence::~SocketChatPresence() = default;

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
    detached(m_sync->markChatRead(chatId), QStringLiteral("mark read"));
}

void SocketChatPresence::markInactive(QString chatId)
{
    m_sync->markChatInactive(chatId);
}

QCoro::Task<> SocketChatPresence::markReadOnServer(QString chatId)
{
    return readNewestPage(m_messages, chatId);
}

}  // namespace zelmo
