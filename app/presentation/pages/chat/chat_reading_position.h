#pragma once

#include "core/async/scheduler.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zelmo {

struct ChatSession;

// Where the reader is in the list: at the newest end the chat counts as read (here at once,
// on the server once things are quiet), and nearing either end loads more.
class ChatReadingPosition {
public:
    struct ReadMarks {
        std::function<void(QString chatId)> markRead;  // here
        // Tells the server the chat has been read up to its newest message.
        std::function<QCoro::Task<>(QString chatId)> markReadOnServer;
    };

    ChatReadingPosition(const ChatSession& session, ReadMarks marks, std::shared_ptr<Scheduler> scheduler);

    bool isAtNewestEnd() const { return m_atNewestEnd; }
    // The list moved: offset from the newest end and distance left to the oldest message.
    void onScroll(qreal offset, qreal distanceToOldest);
    // Another member's message arrived while open: the server still counts it as unread.
    void onOthersMessage();
    // The screen goes away: what was read is told now.
    void close();

private:
    void tellServerRead();

    const ChatSession& m_session;
    ReadMarks m_marks;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_quietPause;
    bool m_atNewestEnd = true;
    bool m_serverUnread = false;
};

}  // namespace zelmo
