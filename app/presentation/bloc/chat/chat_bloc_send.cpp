#include "presentation/bloc/chat/chat_bloc.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/errors/state_error.h"
#include "core/utils/text_cut.h"
#include "data/datasources/request_failure.h"
#include "data/local/message_store.h"
#include "domain/usecases/send_message_usecase.h"
#include "presentation/bloc/chat/chat_message_ids.h"
#include "presentation/failure_text.h"

#include <QSet>
#include <QUuid>

#include <exception>
#include <utility>

namespace zelmo {

namespace {

// Whether a failed send certainly did not reach the server: it refused it (an answer of 4xx) or
// the send never started. Without an answer, or with a server error, it may have stored it.
bool certainlyNotStored(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestFailure& f) {
        return f.statusCode() >= 400 && f.statusCode() < 500;
    } catch (const StateError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QStringList ChatBloc::splitContent(const QString& content)
{
    return messagePieces(content);
}

QCoro::Task<> ChatBloc::onSendMessage(SendMessageEvent event)
{
    const ChatLoaded* s = loaded();
    if (!s)
        co_return;
    const Message& tpl = event.message;
    std::optional<MessageSender> sender = tpl.sender();
    if (!sender) {
        for (const Message& m : s->messages) {
            if (m.senderId() == tpl.senderId() && m.sender()) {
                sender = m.sender();
                break;
            }
        }
    }
    const StoreGeneration generation = m_store.generation();
    QList<Message> pieces;
    std::optional<qint64> previousMs;
    const QStringList texts = splitContent(tpl.content());
    // The pieces' ids tell their order, whatever their times become.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const QString& piece : texts) {
        Message::Data d = tpl.data();
        d.id = localPieceId(key, pieces.size(), texts.size());
        d.content = piece;
        d.sentAt = DateTime::now();
        // Pieces keep their order wherever they are sorted by time (the store keeps milliseconds).
        if (previousMs && d.sentAt.millisecondsSinceEpoch() <= *previousMs)
            d.sentAt = DateTime::fromMillisecondsSinceEpoch(*previousMs + 1);
        previousMs = d.sentAt.millisecondsSinceEpoch();
        d.sender = sender;
        d.status = MessageStatus::sending;
        pieces.append(Message(std::move(d)));
    }
    // Every piece is stored before the first request leaves: a process that dies meanwhile
    // leaves them failed and resendable at the next start.
    try {
        co_await m_store.storeOutgoing(pieces, generation);
    } catch (...) {
        // Sent all the same; the list keeps these copies itself.
        qCWarning(lcChats).noquote() << "Storing messages to send failed:" << currentExceptionText();
        for (const Message& piece : std::as_const(pieces))
            m_unstored.insert(piece.id());
    }
    for (const Message& piece : std::as_const(pieces))
        prependLocal(piece);
    std::optional<QString> error;
    for (qsizetype i = 0; i < pieces.size() && !error; ++i) {
        // After a failed piece the rest is not sent (it would arrive out of order) but kept,
        // failed, for a resend.
        QList<QString> unsent;
        for (qsizetype j = i + 1; j < pieces.size(); ++j)
            unsent.append(pieces[j].id());
        error = co_await trySend(pieces[i], unsent, generation);
        if (error) {
            for (qsizetype j = i + 1; j < pieces.size(); ++j)
                replaceLocal(pieces[j].id(), pieces[j].copyWith({.status = MessageStatus::failed}));
        }
    }
    if (error) {
        if (const ChatLoaded* now = loaded())
            emit(now->copyWithPagination({.sendError = *error}));
    }
    logEvent(QStringLiteral("message_sent"));
}

QCoro::Task<std::optional<QString>> ChatBloc::trySend(Message local, QList<QString> unsent, StoreGeneration generation)
{
    std::optional<QString> error;
    bool refused = false;
    std::optional<Message> confirmed;
    // On the server's clock, as the store keeps it: a step of the device's clock moves nothing.
    m_attemptStarts.insert(local.id(), DateTime::fromMillisecondsSinceEpoch(m_store.serverTimeNow()));
    try {
        co_await m_store.markSendAttempt(local.id(), generation);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Marking the send of" << local.id() << "failed:" << currentExceptionText();
    }
    try {
        Message server;
        if (isDirectChat()) {
            bool ok = false;
            const qint64 id = m_chatId.toLongLong(&ok, 10);
            if (!ok)
                throw StateError(QStringLiteral("DM chats must be addressed by numeric id"));
            server = co_await m_directSend(id, local.content(), local.senderId());
        } else {
            server = co_await m_sendMessage->execute(local.copyWith({.id = QString(), .status = MessageStatus::sent}));
        }
        Message::Changes keep{.status = MessageStatus::sent};
        if (!server.sender() && local.sender())
            keep.sender = local.sender();
        confirmed = server.copyWith(keep);
    } catch (...) {
        error = currentFailureText();
        refused = certainlyNotStored(std::current_exception());
    }
    if (confirmed) {
        QList<QString> unknownAgain;
        try {
            unknownAgain = co_await m_store.confirmSend(local.id(), *confirmed, unsent, generation);
        } catch (...) {
            // Sent all the same; the list shows the server's copy.
            qCWarning(lcChats).noquote() << "Storing sent message" << local.id() << "failed:" << currentExceptionText();
        }
        m_unstored.remove(local.id());
        m_attemptStarts.remove(local.id());
        if (!m_store.wasDeleted(confirmed->id()))
            replaceLocal(local.id(), *confirmed);
        else
            removeLocal(local.id());
        for (const QString& id : std::as_const(unknownAgain))
            co_await checkAgain(id, generation);
        co_return std::nullopt;
    }
    // Whether a server copy that came in meanwhile answered it is the store's to say.
    MessageStore::SendSettled settled = MessageStore::SendSettled::failed;
    try {
        settled = co_await m_store.settleFailedSend(local.id(), refused, unsent, generation);
    } catch (...) {
        // The list shows it failed, as the store would after the next start.
        qCWarning(lcChats).noquote() << "Storing failed message" << local.id() << "failed:" << currentExceptionText();
    }
    // Without an answer the server may have it: its newest page tells, once.
    if (settled == MessageStore::SendSettled::failed && !refused) {
        const ServerCheck check = co_await checkServerFor(local, generation);
        if (check.holds) {
            if (check.copy)
                replaceLocal(local.id(), *check.copy);
            else
                removeLocal(local.id());
            co_return std::nullopt;
        }
    }
    if (settled == MessageStore::SendSettled::answered ||
        (settled == MessageStore::SendSettled::absent && !m_unstored.contains(local.id()))) {
        // The server has it, or it was deleted meanwhile: no error, the store's list shows the rest.
        if (settled == MessageStore::SendSettled::answered && error)
            m_answeredFailures.insert(local.id(), *error);
        removeLocal(local.id());
        co_return std::nullopt;
    }
    replaceLocal(local.id(), local.copyWith({.status = MessageStatus::failed}));
    co_return error;
}

QCoro::Task<ChatBloc::ServerCheck> ChatBloc::checkServerFor(Message local, StoreGeneration generation)
{
    ServerCheck check;
    const std::optional<QList<Message>> page = co_await fetchPage(kPageSize, 0);
    if (!page)
        co_return check;
    check.asked = true;
    if (!m_unstored.contains(local.id())) {
        try {
            const std::optional<QString> answeredBy = co_await m_store.checkSendAgainst(local.id(), *page, generation);
            check.holds = answeredBy.has_value();
            for (const Message& m : *page)
                if (answeredBy && m.id() == *answeredBy)
                    check.copy = m;
            co_return check;
        } catch (...) {
            qCWarning(lcChats).noquote() << "Storing the newest messages failed:" << currentExceptionText();
        }
    }
    // The store could not take it: the same rule over what the list does not show yet (a listed
    // server copy came before, or answered another send).
    const ChatLoaded* s = loaded();
    const QSet<QString> listed = s ? idsOf(s->messages) : QSet<QString>();
    const DateTime start =
        m_attemptStarts.value(local.id(), DateTime::fromMillisecondsSinceEpoch(local.sentAt().millisecondsSinceEpoch() +
                                                                               m_store.serverClockOffset().count()));
    for (const Message& server : *page) {
        // The start is on the server's clock already.
        if (!listed.contains(server.id()) && isServerCopyOf(server, local, start)) {
            check.holds = true;
            check.copy = server;
            break;
        }
    }
    co_return check;
}

QCoro::Task<> ChatBloc::checkAgain(QString localId, StoreGeneration generation)
{
    // A copy taken for answered by a server copy that turned out to be another send's.
    std::optional<Message> local;
    try {
        for (const Message& m : co_await m_store.getNewestPage(m_chatId, 0))
            if (m.id() == localId)
                local = m;
    } catch (...) {
        qCWarning(lcChats).noquote() << "Reading message" << localId << "failed:" << currentExceptionText();
    }
    if (!local)
        co_return;
    const ServerCheck check = co_await checkServerFor(*local, generation);
    if (check.holds)
        co_return;
    // Told with its own failure, when this list sent it.
    const QString error = m_answeredFailures.take(localId);
    const ChatLoaded* now = loaded();
    if (!error.isEmpty() && now)
        emit(now->copyWithPagination({.sendError = error}));
}

QCoro::Task<> ChatBloc::onResendMessage(ResendMessageEvent event)
{
    if (!loaded())
        co_return;
    // A send that timed out may have been stored all the same: then it is not sent again. One the
    // server refused (or that was never sent) is not on the server, whatever copies of its text are.
    const quint64 window = m_window;
    const StoreGeneration generation = m_store.generation();
    bool mayBeStored = true;
    try {
        mayBeStored = !co_await m_store.isKnownFailedSend(event.message.id());
    } catch (...) {
        qCWarning(lcChats).noquote() << "Reading failed message" << event.message.id()
                                     << "failed:" << currentExceptionText();
    }
    if (mayBeStored) {
        const ServerCheck check = co_await checkServerFor(event.message, generation);
        if (check.holds) {
            if (window == m_window) {
                if (check.copy)
                    replaceLocal(event.message.id(), *check.copy);
                else
                    removeLocal(event.message.id());
            }
            co_return;
        }
    }
    if (!loaded())
        co_return;
    const Message again = event.message.copyWith({.status = MessageStatus::sending});
    QList<Message> outgoing;
    outgoing.append(again);
    try {
        co_await m_store.storeOutgoing(outgoing, generation);
        m_unstored.remove(again.id());
    } catch (...) {
        qCWarning(lcChats).noquote() << "Storing message to resend" << again.id()
                                     << "failed:" << currentExceptionText();
        m_unstored.insert(again.id());
    }
    replaceLocal(again.id(), again);
    if (const std::optional<QString> error = co_await trySend(again, QList<QString>(), generation)) {
        if (const ChatLoaded* now = loaded())
            emit(now->copyWithPagination({.sendError = *error}));
    }
}

QCoro::Task<bool> ChatBloc::mayBeOnServer(QString messageId)
{
    if (!isLocalId(messageId))
        co_return false;
    try {
        co_return !co_await m_store.isKnownFailedSend(messageId);
    } catch (...) {
        qCWarning(lcChats).noquote() << "Reading message" << messageId << "failed:" << currentExceptionText();
    }
    co_return true;
}

}  // namespace zelmo
