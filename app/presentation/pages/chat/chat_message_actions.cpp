/*
 * Deletes a message in two stages and reports one in a single request. A delete marks the id as
 * deleting, waits out the row's collapse, asks the server, and then tells the bloc and the
 * listeners. A refusal takes the mark off again, which is what brings the row back.
 */
#include "presentation/pages/chat/chat_message_actions.h"

#include "core/async/completer.h"
#include "core/async/guard.h"
#include "domain/repositories/chat_actions_repository.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/failure_text.h"

namespace zelmo {

namespace {

// The row's collapse animation.
constexpr std::chrono::milliseconds kCollapse{320};

}  // namespace

ChatMessageActions::ChatMessageActions(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server,
                                       std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), m_session(session), m_server(std::move(server)),
      m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
}

QCoro::Task<bool> ChatMessageActions::deleteMessage(QString messageId)
{
    auto alive = guard(this);
    m_deleting.insert(messageId);
    Q_EMIT deletingChanged();
    // Shared with the timer's callback, so it stays valid for whichever of the callback and this
    // coroutine lasts longer.
    auto collapsed = std::make_shared<Completer<bool>>();
    const std::unique_ptr<Scheduler::Handle> pause =
        m_scheduler->singleShot(kCollapse, [collapsed] { collapsed->complete(true); });
    co_await collapsed->future();
    if (!alive || m_session.stopped)
        co_return false;
    // A copy that never reached the server exists only here: nothing to ask.
    const bool localOnly = messageId.startsWith(QLatin1String("local-"));
    try {
        if (!localOnly)
            co_await m_server->deleteMessage(messageId);
    } catch (...) {
        if (alive) {
            m_deleting.remove(messageId);
            Q_EMIT deletingChanged();
        }
        co_return false;
    }
    // The server has taken the delete even if the screen is gone, so the answer is true; only the
    // local updates are skipped.
    if (!alive)
        co_return true;
    if (m_session.bloc)
        m_session.bloc->add(DeleteMessageEvent(messageId));
    Q_EMIT messageDeleted(messageId);
    co_return true;
}

QCoro::Task<std::optional<QString>> ChatMessageActions::reportMessage(QString messageId, QString reason)
{
    // Nothing of this object is read after the wait, so no guard is taken here.
    try {
        co_await m_server->reportMessage(messageId, reason);
    } catch (...) {
        co_return currentFailureText();
    }
    co_return std::nullopt;
}

}  // namespace zelmo
