#pragma once

#include "core/async/scheduler.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelmo {

class ChatPresence;
struct ChatSession;

// Where the reader is in the list: at the newest end the chat counts as read (here at once,
// on the server once things are quiet), and nearing either end loads more. Only what is on screen
// is read: while another page covers the chat, its messages count as unread.
class ChatReadingPosition {
public:
    // `marks` tells the chat list and the server what was read.
    ChatReadingPosition(const ChatSession& session, std::shared_ptr<ChatPresence> marks,
                        std::shared_ptr<Scheduler> scheduler);

    bool isAtNewestEnd() const { return m_atNewestEnd; }
    // The list moved: offset from the newest end and distance left to the oldest message.
    void onScroll(qreal offset, qreal distanceToOldest);
    // Another member's message arrived while open: the server still counts it as unread.
    void onOthersMessage();
    // The screen goes away: what was read is told now.
    void close();
    // Another page covered the chat, or it shows again (then what it shows is read).
    void setOnScreen(bool onScreen);
    bool isOnScreen() const { return m_onScreen; }

private:
    void tellServerRead();

    const ChatSession& m_session;
    std::shared_ptr<ChatPresence> m_marks;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_quietPause;
    bool m_atNewestEnd = true;
    bool m_onScreen = true;
    bool m_serverUnread = false;
};

}  // namespace zelmo
