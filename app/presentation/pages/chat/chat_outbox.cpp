/*
 * Turns typed text into messages along two paths. In a loaded chat, send hands a message to the
 * bloc and returns without waiting for the server; failures come back through onSendError. When a
 * direct chat does not exist yet, sendFirstDirectMessage creates it, sends the text and waits for
 * both before the draft is cleared. The chosen reply is mirrored into the shared store under the
 * chat's id, so it can be restored on another screen.
 */
#include "presentation/pages/chat/chat_outbox.h"

#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "domain/entities/chat.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/repositories/direct_message_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/chat_draft.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat/composer_rules.h"
#include "presentation/failure_text.h"

namespace zelmo {

ChatOutbox::ChatOutbox(const ChatSession& session, ChatDraft& draft, std::shared_ptr<ChatActionsRepository> actions,
                       std::shared_ptr<DirectMessageRepository> directMessages, std::shared_ptr<ChosenReplies> replies,
                       QObject* parent)
    : QObject(parent), m_session(session), m_draft(draft), m_actions(std::move(actions)),
      m_directMessages(std::move(directMessages)), m_replies(std::move(replies))
{
}

bool ChatOutbox::canSend() const
{
    return m_session.isLoaded();
}

bool ChatOutbox::send(const QString& typed)
{
    QString text = typed.trimmed();
    // A loaded session is relied on below to have its chat id and bloc, which are used without
    // further checks.
    if (text.isEmpty() || !canSend() || !m_session.userId())
        return false;
    if (m_replyTo) {
        // The reply is built into the text before clearReply, which resets m_replyTo and the
        // stored copy.
        text = buildReplyText(*m_replyTo, text);
        clearReply();
    }
    Message::Data d;
    d.chatId = *m_session.chatId;
    d.senderId = *m_session.userId();
    // The card is attached only when its id matches the sender; otherwise the message goes out
    // without one.
    if (m_session.ownCard && m_session.ownCard->id() == d.senderId)
        d.sender = m_session.ownCard;
    d.content = text;
    d.type = MessageType::text;
    d.sentAt = DateTime::now();
    m_session.bloc->add(SendMessageEvent(Message(std::move(d))));
    m_draft.clear();
    return true;
}

void ChatOutbox::setReplyTo(const Message& message)
{
    m_replyTo = message;
    if (m_replies && m_session.chatId)
        m_replies->set(*m_session.chatId, m_replyTo);
    Q_EMIT replyChanged();
}

void ChatOutbox::clearReply()
{
    if (!m_replyTo)
        return;
    m_replyTo.reset();
    if (m_replies && m_session.chatId)
        m_replies->set(*m_session.chatId, std::nullopt);
    Q_EMIT replyChanged();
}

void ChatOutbox::restoreReply()
{
    // A reply already chosen on this screen wins over the stored one.
    if (!m_replies || !m_session.chatId || m_replyTo)
        return;
    m_replyTo = m_replies->of(*m_session.chatId);
    if (m_replyTo)
        Q_EMIT replyChanged();
}

void ChatOutbox::resend(const Message& message)
{
    if (m_session.bloc)
        m_session.bloc->add(ResendMessageEvent(message));
}

void ChatOutbox::onSendError(const QString& text)
{
    const QString kind = isEmailNotVerifiedError(text)    ? QStringLiteral("email")
                         : isInsufficientFundsError(text) ? QStringLiteral("funds")
                                                          : QStringLiteral("other");
    // Sending again, or replying, would only be refused again.
    if (const WriteRefusal refusal = writeRefusalOf(text); refusal != WriteRefusal::none)
        Q_EMIT writeRefused(refusal);
    // A write refusal does not replace this signal: both go out, the refusal first.
    Q_EMIT sendFailed(kind, sendFailureText(text));
}

QCoro::Task<> ChatOutbox::sendFirstDirectMessage(QString typed)
{
    const QString text = typed.trimmed();
    const std::optional<qint64> peer = m_session.args.peerUserId;
    // One send at a time: a double Enter or click would start the chat and send twice.
    if (text.isEmpty() || !peer || m_sendingFirst)
        co_return;
    auto alive = guard(this);
    m_sendingFirst = true;
    Q_EMIT firstMessageSendingChanged(true);
    std::optional<QString> chatId;
    try {
        const Chat chat = co_await m_actions->startDirectChat(*peer);
        if (!alive)
            co_return;
        // An id of 0 counts as no chat; the throw lands in the handler below and is treated like
        // any other failure.
        if (chat.id() == 0)
            throw AppException(QStringLiteral("no chat"));
        co_await m_directMessages->sendText(chat.id(), text);
        // Set only after the text was taken, so a value means both steps succeeded. If the chat
        // starts but the text fails, it stays empty and the next try calls startDirectChat again.
        chatId = QString::number(chat.id());
    } catch (...) {
        qCWarning(lcChats) << "First direct message failed:" << currentExceptionText();
    }
    if (!alive)
        co_return;
    // Reset before the stopped check, so the sending state ends on success, failure and a stopped
    // session alike.
    m_sendingFirst = false;
    Q_EMIT firstMessageSendingChanged(false);
    if (m_session.stopped)
        co_return;
    if (!chatId) {
        // The typed text stays in the field for another try.
        Q_EMIT firstMessageFailed(AppLocalizations::current().firstMessageFailed());
        co_return;
    }
    m_draft.clear();
    Q_EMIT directChatStarted(*chatId);
}

}  // namespace zelmo
