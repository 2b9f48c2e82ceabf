#include "presentation/pages/chat/chat_pins.h"

#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "domain/repositories/chat_actions_repository.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat/message_options.h"

#include <algorithm>

namespace zelmo {

namespace {

bool samePins(const QList<Message>& a, const QList<Message>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Message& x, const Message& y) { return x.id() == y.id(); });
}

}  // namespace

ChatPins::ChatPins(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server, QObject* parent)
    : QObject(parent), m_session(session), m_server(std::move(server))
{
}

void ChatPins::setFromChat(QList<Message> pins, bool restart)
{
    std::stable_sort(pins.begin(), pins.end(),
                     [](const Message& a, const Message& b) { return a.sentAt().isAfter(b.sentAt()); });
    if (restart || !samePins(pins, m_pins))
        m_index = 0;
    m_pins = std::move(pins);
    Q_EMIT changed();
}

void ChatPins::clear()
{
    replace({});
}

void ChatPins::onPinChanged(const Message& message)
{
    const bool shown = std::any_of(m_pins.begin(), m_pins.end(), [&](const Message& m) { return m.id() == message.id(); });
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
    if (!m_pins.isEmpty())
        setIndex((std::clamp(m_index, 0, int(m_pins.size()) - 1) + 1) % int(m_pins.size()));
}

void ChatPins::setIndex(int index)
{
    m_index = m_pins.isEmpty() ? 0 : std::clamp(index, 0, int(m_pins.size()) - 1);
    Q_EMIT changed();
}

}  // namespace zelmo
