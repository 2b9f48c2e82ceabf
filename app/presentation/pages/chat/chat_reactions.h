#pragma once

#include "domain/entities/message.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace zelmo {

class ChatActionsRepository;
struct ChatSession;
struct ReactionNotice;

// The viewer's reactions and others' as the realtime channel tells them, shown in the list at once.
class ChatReactions : public QObject {
    Q_OBJECT
public:
    ChatReactions(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server, QObject* parent = nullptr);

    // Removes the viewer's reaction when it is this emoji, else gives the viewer this one: shown
    // at once, then asked of the server, and put back as it was when the server refuses.
    // Empty on success, else the failure's text.
    QCoro::Task<std::optional<QString>> toggle(Message message, QString emoji);
    // Another member's reaction (or the viewer's from elsewhere).
    void onNotice(const ReactionNotice& notice);

Q_SIGNALS:
    // A reaction was added (not removed): the burst of that emoji plays.
    void burst(const QString& emoji);
    // The server would not take the viewer's reaction here: their rights have changed.
    void refused();

private:
    const ChatSession& m_session;
    std::shared_ptr<ChatActionsRepository> m_server;
};

// A reaction event applied to a message's reactions: "remove" drops that user's emoji; any other
// action gives the user that emoji (once) in place of their others.
QList<MessageReaction> applyReactionEvent(const Message& message, const QString& userId, const QString& emoji,
                                          const QString& action, const DateTime& now);

}  // namespace zelmo
