#pragma once

#include "core/async/scheduler.h"
#include "data/local/store_generation.h"
#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

class ChatStore;

// The message each chat's composer replies to, kept while its screen is built again (the window
// narrowed or widened) as the draft's text is kept in the store; in memory, for the session:
// sign-out clears it with the rest of the account's state.
class ChosenReplies {
public:
    std::optional<Message> of(const QString& chatId) const;
    void set(const QString& chatId, const std::optional<Message>& reply);
    void clear() { m_replies.clear(); }

private:
    QHash<QString, Message> m_replies;
};

// The composer's unsent text of one chat: restored when the chat opens, kept in the store a
// pause after typing, and on close at once.
class ChatDraft : public QObject {
    Q_OBJECT
public:
    // Without a store nothing is kept.
    ChatDraft(ChatStore* store, std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);

    const QString& text() const { return m_text; }
    // The user typed (not a programmatic change): saved after a pause.
    void edit(const QString& text);
    // Programmatic changes (a restored draft, clearing after a send): no save.
    void setTextSilently(const QString& text) { m_text = text; }
    // The chat is known: its stored draft is shown unless something was typed meanwhile.
    void open(const QString& chatId);
    // Sent: the text and the stored draft go.
    void clear();
    // The screen goes away: the last text is kept even when typed within the pause.
    void close();

Q_SIGNALS:
    void restored(const QString& text);
    void cleared();

private:
    QCoro::Task<> restore(QString chatId);
    void saveNow();

    ChatStore* m_store;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_pendingSave;
    std::optional<QString> m_chatId;
    StoreGeneration m_generation;  // the store's when the chat opened
    QString m_text;
    bool m_closed = false;
};

}  // namespace zelmo
