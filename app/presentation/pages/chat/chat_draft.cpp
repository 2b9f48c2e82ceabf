/*
 * Keeps one chat's unsent text in memory and mirrors it to the store. Each edit restarts a timer
 * whose end writes the text, while closing writes it at once. Opening reads the stored draft
 * asynchronously and announces it by signal. Store writes need both a store and an opened chat,
 * and carry the generation taken at opening.
 */
#include "presentation/pages/chat/chat_draft.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "data/local/chat_store.h"

namespace zelmo {

namespace {

constexpr std::chrono::milliseconds kSaveDelay{400};

}  // namespace

std::optional<Message> ChosenReplies::of(const QString& chatId) const
{
    const auto it = m_replies.constFind(chatId);
    return it == m_replies.constEnd() ? std::nullopt : std::optional<Message>(*it);
}

void ChosenReplies::set(const QString& chatId, const std::optional<Message>& reply)
{
    if (reply)
        m_replies.insert(chatId, *reply);
    else
        m_replies.remove(chatId);
}

ChatDraft::ChatDraft(ChatStore* store, std::shared_ptr<Scheduler> scheduler, QObject* parent)
    : QObject(parent), m_store(store), m_scheduler(scheduler ? std::move(scheduler) : Scheduler::qtTimers())
{
}

void ChatDraft::edit(const QString& text)
{
    // Text typed before the chat is known stays here and makes a later restore give way.
    m_text = text;
    // Replacing the handle restarts the pause.
    m_pendingSave = m_scheduler->singleShot(kSaveDelay, [this] {
        m_pendingSave.reset();
        saveNow();
    });
}

void ChatDraft::open(const QString& chatId)
{
    m_chatId = chatId;
    if (!m_store)
        return;
    // The draft belongs to the session its chat opened in: after sign-out nothing of it is kept.
    m_generation = m_store->generation();
    detached(restore(chatId), QStringLiteral("draft restore"));
}

QCoro::Task<> ChatDraft::restore(QString chatId)
{
    // The coroutine can resume after this object is gone, so the guard is tested before any member
    // is read.
    auto alive = guard(this);
    const std::optional<QString> draft = co_await m_store->getDraft(chatId);
    if (!alive || m_closed || !draft || draft->isEmpty() || !m_text.isEmpty())
        co_return;
    m_text = *draft;
    Q_EMIT restored(*draft);
}

void ChatDraft::clear()
{
    m_text.clear();
    m_pendingSave.reset();
    Q_EMIT cleared();
    if (m_store && m_chatId)
        detached(m_store->deleteDraft(*m_chatId, m_generation), QStringLiteral("delete draft"));
}

void ChatDraft::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Dropping the timer keeps the same text from being written twice.
    m_pendingSave.reset();
    saveNow();
}

void ChatDraft::saveNow()
{
    if (!m_chatId || !m_store)
        return;
    // Text of only spaces deletes the stored draft; " hi " is saved with its spaces.
    if (m_text.trimmed().isEmpty())
        detached(m_store->deleteDraft(*m_chatId, m_generation), QStringLiteral("delete draft"));
    else
        detached(m_store->saveDraft(*m_chatId, m_text, m_generation), QStringLiteral("save draft"));
}

}  // namespace zelmo
