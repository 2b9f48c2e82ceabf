#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>

namespace zelmo {

class GetChatMessagesUsecase;
class SocketDataSource;
class SyncService;

// The viewer's presence in an open chat: its realtime channel and the chat list's marks.
class ChatPresence {
public:
    virtual ~ChatPresence() = default;

    // The realtime channel delivers this chat's events from now on, or no longer.
    virtual void join(QString chatId) = 0;
    virtual void leave(QString chatId) = 0;
    // The chat list counts the chat as read and open here, or no longer open.
    virtual void markRead(QString chatId) = 0;
    virtual void markInactive(QString chatId) = 0;
    // Tells the server the chat has been read up to its newest message (the newest page is read).
    virtual QCoro::Task<> markReadOnServer(QString chatId) = 0;
};

// ChatPresence over the socket, the sync service and the messages' first page. A chat open in two
// screens at once (the one replacing the other) stays open until the last of them lets it go.
class SocketChatPresence final : public ChatPresence {
public:
    SocketChatPresence(std::shared_ptr<SocketDataSource> socket, std::shared_ptr<SyncService> sync,
                       std::shared_ptr<GetChatMessagesUsecase> messages);
    ~SocketChatPresence() override;

    void join(QString chatId) override;
    void leave(QString chatId) override;
    void markRead(QString chatId) override;
    void markInactive(QString chatId) override;
    QCoro::Task<> markReadOnServer(QString chatId) override;

private:
    void letGo(const QString& chatId);

    std::shared_ptr<SocketDataSource> m_socket;
    std::shared_ptr<SyncService> m_sync;
    std::shared_ptr<GetChatMessagesUsecase> m_messages;
    QSet<QString> m_open;  // the chats this screen holds open in the sync service
};

}  // namespace zelmo
