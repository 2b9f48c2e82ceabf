/*
 * Turns scrolling, arriving messages and visibility changes into read marks and page loads. A read
 * is marked through m_marks at once, while the server is told by tellServerRead, which sends only
 * when another member's message is still outstanding. The session is held by reference, so it must
 * outlive this object.
 */
#include "presentation/pages/chat/chat_reading_position.h"

#include "core/async/detached.h"
#include "presentation/pages/chat/chat_presence.h"
#include "presentation/pages/chat/chat_session.h"

namespace zelmo {

namespace {

constexpr std::chrono::milliseconds kServerReadDelay{2000};
constexpr qreal kNewestEndWithin = 80;
constexpr qreal kLoadOlderWithin = 300;

}  // namespace

ChatReadingPosition::ChatReadingPosition(const ChatSession& session, std::shared_ptr<ChatPresence> marks,
                                         std::shared_ptr<Scheduler> scheduler)
    : m_session(session), m_marks(std::move(marks)),
      m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
}

void ChatReadingPosition::onScroll(qreal offset, qreal distanceToOldest)
{
    const std::shared_ptr<ChatBloc>& bloc = m_session.bloc;
    if (!bloc)
        return;
    const bool atNewest = offset <= kNewestEndWithin;
    // Marks are made only on crossing the threshold: moving from 100 to 60 marks the chat read,
    // going on to 20 does not.
    if (atNewest != m_atNewestEnd) {
        m_atNewestEnd = atNewest;
        bloc->add(ReaderAtNewestEndEvent(atNewest));
        if (atNewest && m_onScreen && m_session.chatId) {
            m_marks->markRead(*m_session.chatId);
            tellServerRead();
        }
    }
    if (atNewest)
        bloc->add(LoadNewerMessagesEvent{});
    // Also when the loaded messages do not fill the list: there is nothing to scroll to.
    if (distanceToOldest <= kLoadOlderWithin)
        bloc->add(LoadMoreMessagesEvent{});
}

void ChatReadingPosition::onOthersMessage()
{
    m_serverUnread = true;
    if (!m_onScreen)
        return;
    // Replacing the handle restarts the pause.
    m_quietPause = m_scheduler->singleShot(kServerReadDelay, [this] {
        // Checked again because the reader may have scrolled away during the pause; m_serverUnread
        // then stays set, and the return to the newest end sends it.
        if (m_atNewestEnd && m_onScreen)
            tellServerRead();
    });
}

void ChatReadingPosition::close()
{
    if (m_session.chatId && m_atNewestEnd && m_onScreen)
        tellServerRead();
    m_quietPause.reset();
}

void ChatReadingPosition::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen || m_session.stopped)
        return;
    m_onScreen = onScreen;
    if (!m_session.chatId)
        return;
    if (!onScreen) {
        // The chat list counts what comes now, and the server is told nothing until it shows.
        m_quietPause.reset();
        m_marks->markInactive(*m_session.chatId);
        return;
    }
    m_marks->markRead(*m_session.chatId);
    if (m_atNewestEnd)
        tellServerRead();
}

void ChatReadingPosition::tellServerRead()
{
    m_quietPause.reset();
    if (!m_serverUnread || !m_session.chatId || !m_marks)
        return;
    // Lowered before the request starts, so a second call sends nothing, while a message arriving
    // meanwhile raises it again.
    m_serverUnread = false;
    detached(m_marks->markReadOnServer(*m_session.chatId), QStringLiteral("mark read on the server"));
}

}  // namespace zelmo
