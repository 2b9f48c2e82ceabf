#pragma once

#include "core/async/scheduler.h"
#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>

namespace zelmo {

class ChatActionsRepository;
struct ChatSession;

// The chat's pinned messages as the banner shows them, newest first, and which one it shows.
// Any change of the pins starts the banner again at the first. A message seen deleted (or past
// its lifetime) leaves the pins at once and does not come back with a stored copy of the chat.
class ChatPins : public QObject {
    Q_OBJECT
public:
    ChatPins(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server,
             std::shared_ptr<Scheduler> scheduler = {}, QObject* parent = nullptr);

    const QList<Message>& messages() const { return m_pins; }
    int index() const { return m_index; }

    // The chat's information came: its pins, in any order. `restart` also when they are the same.
    void setFromChat(QList<Message> pins, bool restart);
    // The chat was cleared: every message pinned so far is gone.
    void clear();
    // A message of the chat was deleted (here or by anyone).
    void onMessageDeleted(const QString& messageId);
    // A member pinned or unpinned a message (the realtime channel's copy of it).
    void onPinChanged(const Message& message);
    // The messages are loaded again: the banner starts at the first.
    void restart();
    // Pins or unpins as the viewer asked; answers whether the server took it.
    QCoro::Task<bool> togglePin(Message message);
    // A tap on the banner: scrolls to the shown pin when it is listed, else asks for the window
    // around it.
    void openShown(bool listed);
    // The banner's next control: the following pin, after the last the first.
    void showNext();
    void setIndex(int index);

Q_SIGNALS:
    void changed();
    void scrollTo(const QString& messageId);
    void loadAround(const QString& messageId);

private:
    void replace(QList<Message> pins);
    // Leaves out the deleted and the expired pins; true when any was left out.
    bool dropGone(QList<Message>& pins) const;
    // The next lifetime end among the pins takes that pin away.
    void watchExpiry();
    void onExpiry();

    const ChatSession& m_session;
    std::shared_ptr<ChatActionsRepository> m_server;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_expiry;
    QList<Message> m_pins;
    QSet<QString> m_deleted;
    int m_index = 0;
};

}  // namespace zelmo
