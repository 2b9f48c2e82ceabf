/*
 * Keeps the list of pins behind the banner and the index of the one shown. Pins come from the
 * chat's information, realtime changes and the viewer's own toggles; deletions and lifetime ends
 * take them away. Changes to the list other than setFromChat go through replace, which re-arms the
 * expiry timer and returns to the first pin. Ids seen deleted are remembered, so that a later
 * setFromChat filters them out.
 */
#include "presentation/pages/chat/chat_pins.h"

#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/time/clock.h"
#include "domain/repositories/chat_actions_repository.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat/message_options.h"

#include <algorithm>

namespace zelmo {

namespace {

// Compares ids in order only, so a pin whose content changed still counts as the same.
bool samePins(const QList<Message>& a, const QList<Message>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Message& x, const Message& y) { return x.id() == y.id(); });
}

qint64 nowMicroseconds()
{
    return Clock::current().nowMicroseconds();
}

bool hasExpired(const Message& m, qint64 nowUs)
{
    // The end itself is already expired: a message ending at exactly nowUs is gone. One without an
    // end never expires.
    return m.expiresAt() && m.expiresAt()->microsecondsSinceEpoch() <= nowUs;
}

// A timer for a far lifetime end is re-armed on the way: no wait overflows.
constexpr qint64 kLongestWaitMs = 6LL * 60 * 60 * 1000;

}  // namespace

ChatPins::ChatPins(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server,
                   std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), m_session(session), m_server(std::move(server)),
      m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
}

void ChatPins::setFromChat(QList<Message> pins, bool restart)
{
    // A stored copy of the chat can still list a pin deleted since.
    dropGone(pins);
    std::stable_sort(pins.begin(), pins.end(),
                     [](const Message& a, const Message& b) { return a.sentAt().isAfter(b.sentAt()); });
    // Compared after filtering and sorting, since m_pins was stored that way; otherwise a mere
    // difference in order would move the banner.
    if (restart || !samePins(pins, m_pins))
        m_index = 0;
    m_pins = std::move(pins);
    watchExpiry();
    Q_EMIT changed();
}

void ChatPins::clear()
{
    // The ids are remembered before the list is emptied, or a stored copy of the chat could bring
    // these pins back.
    for (const Message& m : std::as_const(m_pins))
        m_deleted.insert(m.id());
    replace({});
}

void ChatPins::onMessageDeleted(const QString& messageId)
{
    m_deleted.insert(messageId);
    QList<Message> pins = m_pins;
    if (dropGone(pins))
        replace(std::move(pins));
}

bool ChatPins::dropGone(QList<Message>& pins) const
{
    const qint64 now = nowMicroseconds();
    return pins.removeIf([&](const Message& m) { return m_deleted.contains(m.id()) || hasExpired(m, now); }) > 0;
}

void ChatPins::watchExpiry()
{
    m_expiry.reset();
    std::optional<qint64> next;
    for (const Message& m : std::as_const(m_pins)) {
        if (m.expiresAt() && (!next || m.expiresAt()->microsecondsSinceEpoch() < *next))
            next = m.expiresAt()->microsecondsSinceEpoch();
    }
    if (!next)
        return;
    // The division rounds down, so one millisecond is added to avoid waking early: 2500 us left
    // gives 2 + 1 = 3 ms. An end already past gives 0, and one ten hours away is cut to six.
    const qint64 waitMs = std::clamp<qint64>((*next - nowMicroseconds()) / 1000 + 1, 0, kLongestWaitMs);
    m_expiry = m_scheduler->singleShot(std::chrono::milliseconds(waitMs), [this] { onExpiry(); });
}

void ChatPins::onExpiry()
{
    QList<Message> pins = m_pins;
    // Nothing has expired when the wait was cut short, so the timer is armed again for the rest.
    if (dropGone(pins))
        replace(std::move(pins));
    else
        watchExpiry();
}

void ChatPins::onPinChanged(const Message& message)
{
    const bool shown =
        std::any_of(m_pins.begin(), m_pins.end(), [&](const Message& m) { return m.id() == message.id(); });
    // Acts only when the list disagrees with the message, so a repeated notice does not send the
    // banner back to the first pin.
    if (message.isPinned() != shown)
        replace(pinnedAfter({m_pins, 0}, message, message.isPinned()).messages);
}

void ChatPins::restart()
{
    m_index = 0;
    Q_EMIT changed();
}

void ChatPins::replace(QList<Message> pins)
{
    m_pins = std::move(pins);
    watchExpiry();
    restart();
}

QCoro::Task<bool> ChatPins::togglePin(Message message)
{
    const bool pinned = !message.isPinned();
    auto alive = guard(this);
    try {
        co_await m_server->pinMessage(message.id(), pinned);
    } catch (...) {
        qCWarning(lcChats) << "Pin failed:" << currentExceptionText();
        co_return false;
    }
    if (!alive)
        co_return true;
    if (m_session.bloc)
        m_session.bloc->add(PinMessageEvent(message.id(), pinned));
    replace(pinnedAfter({m_pins, 0}, message, pinned).messages);
    co_return true;
}

void ChatPins::openShown(bool listed)
{
    if (m_pins.isEmpty())
        return;
    const QString id = m_pins.at(std::clamp(m_index, 0, int(m_pins.size()) - 1)).id();
    if (listed)
        Q_EMIT scrollTo(id);
    else
        Q_EMIT loadAround(id);
}

void ChatPins::showNext()
{
    // Wraps around: with 3 pins, index 2 gives (2 + 1) % 3 = 0. The empty check also keeps the
    // modulus from being zero.
    if (!m_pins.isEmpty())
        setIndex((std::clamp(m_index, 0, int(m_pins.size()) - 1) + 1) % int(m_pins.size()));
}

void ChatPins::setIndex(int index)
{
    // An empty list is handled apart, because std::clamp needs its upper bound, here -1, not to be
    // below the lower one.
    m_index = m_pins.isEmpty() ? 0 : std::clamp(index, 0, int(m_pins.size()) - 1);
    Q_EMIT changed();
}

}  // namespace zelmo
