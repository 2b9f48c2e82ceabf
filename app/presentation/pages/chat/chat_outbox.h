#pragma once

#include "domain/entities/message.h"
#include "presentation/failure_text.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace zelmo {

class ChatActionsRepository;
class ChatDraft;
class ChosenReplies;
class DirectMessageRepository;
struct ChatSession;

// Sending: the typed text (as a reply when one is chosen), a failed message again, and the
// first message of a direct chat that does not exist yet.
class ChatOutbox : public QObject {
    Q_OBJECT
public:
    // `actions` starts a direct chat, `directMessages` sends its first text.
    // `replies` keeps the chosen reply for the next screen of the chat (none: nothing is kept).
    ChatOutbox(const ChatSession& session, ChatDraft& draft, std::shared_ptr<ChatActionsRepository> actions,
               std::shared_ptr<DirectMessageRepository> directMessages,
               std::shared_ptr<ChosenReplies> replies = nullptr, QObject* parent = nullptr);

    bool canSend() const;
    // Sends the text as typed, as a reply when one is set; false when nothing was sent (empty,
    // the user unknown, or the chat not loaded).
    bool send(const QString& text);
    const std::optional<Message>& replyTo() const { return m_replyTo; }
    void setReplyTo(const Message& message);
    void clearReply();
    // The chat is known: the reply chosen on its previous screen comes back.
    void restoreReply();
    void resend(const Message& message);
    // The message container could not send: tells which dialog the screen shows.
    void onSendError(const QString& text);
    // The empty direct state's send: the text stays until the chat exists and took it. While it
    // runs a second one does nothing.
    QCoro::Task<> sendFirstDirectMessage(QString text);
    bool isSendingFirstMessage() const { return m_sendingFirst; }

Q_SIGNALS:
    void replyChanged();
    // A failed send: "email", "funds" or "other", and the text to show.
    void sendFailed(const QString& kind, const QString& text);
    // The server refused a send because the user may not write in the chat, for this reason.
    void writeRefused(WriteRefusal reason);
    // The empty direct state's send started or ended: its input is disabled meanwhile.
    void firstMessageSendingChanged(bool running);
    void firstMessageFailed(const QString& text);
    // The direct chat now exists: open it as a regular chat.
    void directChatStarted(const QString& chatId);

private:
    const ChatSession& m_session;
    ChatDraft& m_draft;
    std::shared_ptr<ChatActionsRepository> m_actions;
    std::shared_ptr<DirectMessageRepository> m_directMessages;
    std::shared_ptr<ChosenReplies> m_replies;
    std::optional<Message> m_replyTo;
    bool m_sendingFirst = false;
};

}  // namespace zelmo
