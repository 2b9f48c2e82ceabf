#pragma once

#include "core/async/scheduler.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

class ChatActionsRepository;
struct ChatSession;

// Deleting a message (the row collapses first) and reporting one.
class ChatMessageActions : public QObject {
    Q_OBJECT
public:
    ChatMessageActions(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server,
                       std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);

    // The row collapses first; the request goes out once it has. Answers whether the server
    // took it; a refused delete brings the row back.
    QCoro::Task<bool> deleteMessage(QString messageId);
    const QSet<QString>& deletingIds() const { return m_deleting; }
    // Empty on success, else the failure's text.
    QCoro::Task<std::optional<QString>> reportMessage(QString messageId, QString reason);

Q_SIGNALS:
    void deletingChanged();
    // The server deleted the message.
    void messageDeleted(const QString& messageId);

private:
    const ChatSession& m_session;
    std::shared_ptr<ChatActionsRepository> m_server;
    std::shared_ptr<Scheduler> m_scheduler;
    QSet<QString> m_deleting;
};

}  // namespace zelmo
