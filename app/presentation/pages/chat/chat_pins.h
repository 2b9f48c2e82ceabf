#pragma once

#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>

namespace zelmo {

class ChatActionsRepository;
struct ChatSession;

// The chat's pinned messages as the banner shows them, newest first, and which one it shows.
// Any change of the pins starts the banner again at the first.
class ChatPins : public QObject {
    Q_OBJECT
public:
    ChatPins(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server, QObject* parent = nullptr);

    const QList<Message>& messages() const { return m_pins; }
    int index() const { return m_index; }

    // The chat's information came: its pins, in any order. `restart` also when they are the same.
    void setFromChat(QList<Message> pins, bool restart);
    // The chat was cleared.
    void clear();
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

    const ChatSession& m_session;
    std::shared_ptr<ChatActionsRepository> m_server;
    QList<Message> m_pins;
    int m_index = 0;
};

}  // namespace zelmo
