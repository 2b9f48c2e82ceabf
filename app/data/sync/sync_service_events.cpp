/*
 * Turns a decoded live event into a write to the local store, run as a coroutine under the session
 * that received it. A handler drops an event that lacks its id or payload, or whose session has
 * ended, and hands the store the generation kept for that session. Removing messages leads on to
 * `restoreLastMessage`, which repairs the chat's preview from the store or, with nothing stored,
 * through `onChatRefresh` from the server. Failures that are caught here are logged and hold the
 * sync point, so a later sync covers what was missed; other exceptions pass to whoever awaits the
 * task.
 */
#include "data/sync/sync_service.h"

#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/utils/text_rules.h"
#include "data/datasources/api_data_source.h"
#include "data/local/store.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/chat_notice.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"

#include <QDebug>

// The sync service's handlers of single live events other than new messages.

namespace zelmo {

bool SyncService::isCurrent(quint64 session) const
{
    // Both values can change while a coroutine is suspended, so callers ask again after a
    // `co_await` before they go on to further work.
    return session == m_session && m_db.generation() == m_storeGeneration;
}

std::optional<QString> SyncService::idText(const Json& v)
{
    return messageIdText(v);
}

QCoro::Task<> SyncService::onDeleteMessage(live::MessageDeleted event, quint64 session)
{
    // Taken before the first suspension: the service may be destroyed while the store works.
    // `alive` is tested before `isCurrent`, which reads members.
    auto alive = guard(this);
    if (!event.messageId || !isCurrent(session))
        co_return;
    co_await m_db.deleteMessage(*event.messageId, m_storeGeneration);
    // An event without a chat id still deletes the message, but leaves the preview as it is.
    if (alive && event.chatId && isCurrent(session))
        co_await restoreLastMessage(*event.chatId, session);
}

QCoro::Task<> SyncService::restoreLastMessage(QString chatId, quint64 session)
{
    // The chat's preview may have shown the message that just went: the newest stored one
    // takes its place, and with none stored the server's copy of the chat says what is left.
    auto alive = guard(this);
    const QList<Message> newest = co_await m_db.getMessages(chatId, 1, 0);
    if (!alive || !isCurrent(session))
        co_return;
    // Say a chat holds messages sent at 10:00 and 10:05 and the later one is deleted: the query
    // for one message now returns the 10:00 one, and its text and time become the preview.
    if (!newest.isEmpty()) {
        const Message& last = newest.first();
        co_await m_db.restoreChatLastMessage(chatId, messagePreview(last), last.sentAt(), m_storeGeneration);
        co_return;
    }
    // Only a chat in the list is asked for; a watched or left one stays out.
    const std::optional<qint64> numericId = json::parseDecimalInteger(chatId);
    if (!numericId)
        co_return;
    const bool listed = (co_await m_db.getChatById(*numericId)).has_value();
    if (!alive || !listed || !isCurrent(session))
        co_return;
    // `onChatRefresh` catches, logs and holds the sync point by itself, so a failed request does
    // not surface here as an exception.
    co_await onChatRefresh(chatId, session, QStringLiteral("Failed to refresh chat "));
}

QCoro::Task<> SyncService::onUpdateMessage(live::MessageChanged event, quint64 session)
{
    // A message that cannot be read or stored is skipped; the next sync brings it.
    QString failure = event.message.failure;
    if (event.message.value && isCurrent(session)) {
        try {
            co_await m_db.insertMessage(*event.message.value, m_storeGeneration);
        } catch (...) {
            failure = currentExceptionText();
        }
    }
    // A missing message counts as a failure even when its failure text is empty, hence the two
    // conditions.
    if (!event.message.value || !failure.isEmpty()) {
        qCWarning(lcData).noquote() << "Sync: skipping a message update:" << failure;
        holdSyncPoint();
    }
}

QCoro::Task<> SyncService::onMessageReaction(live::Reaction event, quint64 session)
{
    // The reference stays valid across the `co_await` because `event` is taken by value and lives
    // in the coroutine frame.
    const std::optional<ReactionNotice>& notice = event.reaction;
    if (!notice || !isCurrent(session))
        co_return;
    co_await m_db.updateMessageReaction(notice->messageId, notice->userId, notice->emoji, notice->removed,
                                        m_storeGeneration);
}

QCoro::Task<> SyncService::onChatCreated(live::ChatCreated event, quint64 session)
{
    auto alive = guard(this);
    std::optional<QString> failure;
    if (!event.chat.value)
        failure = event.chat.failure;
    else if (isCurrent(session)) {
        try {
            // No change mark is passed, since this chat came with the event and not from a request
            // asked at a known moment.
            co_await m_db.upsertChat(*event.chat.value, std::nullopt, m_storeGeneration);
        } catch (...) {
            failure = currentExceptionText();
        }
    }
    // A readable chat of an ended session leaves `failure` unset, and an unreadable one is stopped
    // by the session check, so neither holds the point of the next session.
    if (alive && failure && isCurrent(session)) {
        logLine(QStringLiteral("Failed to handle chat_created: ") + *failure);
        holdSyncPoint();
    }
}

QCoro::Task<> SyncService::onChatRefresh(std::optional<QString> id, quint64 session, QString failurePrefix)
{
    auto alive = guard(this);
    if (!id)
        co_return;
    std::optional<QString> failure;
    try {
        const QString reference = *id;
        // The mark is read before the request goes out. Read after the answer, it would make
        // changes stored during the wait look older than the fetched copy, which could then undo
        // them.
        const quint64 askedAt = m_db.changeMark();
        const ChatWithActions fetched = co_await m_api->getChatById(reference);
        if (!alive)
            co_return;
        // A chat the user is no longer in (left here or on another device, or only watched)
        // leaves the store rather than coming back into the list.
        if (isCurrent(session) && fetched.actions.role() == ChatRole::guest)
            co_await removeChatTelling(fetched.chat.id(), session);
        else if (isCurrent(session)) {
            auto store = m_db.upsertChat(readIfOpen(fetched.chat), askedAt, m_storeGeneration);
            co_await std::move(store);
        }
    } catch (...) {
        // The text is taken inside the handler, while the exception is still current; the report
        // waits until `alive` is checked, as the service may have gone before the request failed.
        failure = currentExceptionText();
    }
    if (alive && failure && isCurrent(session)) {
        logLine(failurePrefix + *id + QStringLiteral(": ") + *failure);
        holdSyncPoint();
    }
}

QCoro::Task<> SyncService::onChatDeleted(live::ChatDeleted event, quint64 session)
{
    // A missing id and a text that is no decimal integer both end as none, and the event is
    // dropped without holding the sync point.
    const std::optional<qint64> id = event.chatId ? json::parseDecimalInteger(*event.chatId) : std::nullopt;
    if (!id || !isCurrent(session))
        co_return;
    const qint64 chatId = *id;
    co_await removeChatTelling(chatId, session);
}

QCoro::Task<> SyncService::onChatCleared(live::ChatCleared event, quint64 session)
{
    const std::optional<QString>& id = event.chatId;
    if (!id || !isCurrent(session))
        co_return;
    const QString chatId = *id;
    auto alive = guard(this);
    co_await m_db.deleteMessagesByChatId(chatId, m_storeGeneration);
    // With the messages gone the store usually has none to show, so this mostly ends in a refresh
    // from the server; a message stored meanwhile becomes the preview instead.
    if (alive && isCurrent(session))
        co_await restoreLastMessage(chatId, session);
}

QCoro::Task<> SyncService::onBalanceUpdate(live::BalanceChanged event, quint64 session)
{
    const std::optional<qint64> balance = event.balance;
    if (!balance || !isCurrent(session))
        co_return;
    const qint64 value = *balance;
    co_await m_db.updateBalance(value, m_storeGeneration);
}

QCoro::Task<> SyncService::onPointUpserted(live::PointUpserted event, quint64 session)
{
    auto alive = guard(this);
    std::optional<QString> failure;
    if (!event.point.value)
        failure = event.point.failure;
    else if (isCurrent(session)) {
        try {
            // The event's favourite flag and count are the same for every member: the user's own stay.
            co_await m_db.upsertPointKeepingFavorite(*event.point.value, m_storeGeneration);
        } catch (...) {
            failure = currentExceptionText();
        }
    }
    if (alive && failure && isCurrent(session)) {
        logLine(QStringLiteral("Failed to upsert point: ") + *failure);
        // The point stays put so that the next sync asks again for the span this event belongs to.
        holdSyncPoint();
    }
}

QCoro::Task<> SyncService::onPointDeleted(live::PointDeleted event, quint64 session)
{
    const std::optional<qint64> id = event.pointId;
    if (!id || !isCurrent(session))
        co_return;
    const qint64 pointId = *id;
    co_await m_db.deletePointById(pointId, m_storeGeneration);
}

QCoro::Task<> SyncService::onPointFavoriteChanged(live::PointFavoriteChanged event, quint64 session)
{
    if (!event.pointId || !isCurrent(session))
        co_return;
    // Only the id is required; the flag and the count go to the store as they were received.
    co_await m_db.updatePointFavorite(*event.pointId, event.favorited, event.favoritesCount, m_storeGeneration);
}

std::optional<qint64> SyncService::parseInt(const Json& value)
{
    return json::looseInteger(value, json::SurroundingSpace::refused);
}

QString SyncService::messagePreview(const Message& message)
{
    // The namespace qualifier is needed: without it the name would resolve to this member, which
    // would call itself without end.
    return zelmo::messagePreview(message);
}

}  // namespace zelmo
