#pragma once

#include "core/theme/tokens.h"
#include "core/time/date_time.h"
#include "domain/entities/search_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

// One message of the local store that matches a search.
struct MessageHit {
    QString chatId;  // empty when the row has none
    QString content;
    QString chatName = QStringLiteral("Chat");
    QString chatColor = QString(ChatColors::defaultText);
    QString chatIcon = QStringLiteral("chat");
    qint64 chatType = 0;
    std::optional<DateTime> sentAt;  // local; none when the stored value is no integer
};

// The chats tab's search: a query of 2 or more characters runs the server search and the local
// message search at the same time and shows both when both are done; a shorter one goes back
// to the chat list at once. Results of a query that is no longer the current one are dropped.
class UniversalSearchController : public QObject {
    Q_OBJECT
public:
    using ServerSearch = std::function<QCoro::Task<SearchResultDto>(QString query)>;
    using LocalSearch = std::function<QCoro::Task<QList<MessageHit>>(QString query)>;

    UniversalSearchController(ServerSearch server, LocalSearch local, QObject* parent = nullptr);

    void onQuery(QString query);

    const QString& query() const { return m_query; }
    // Whether the tab shows search results (else the chat list).
    bool showsResults() const { return m_query.size() >= 2; }
    bool searching() const { return m_searching; }
    const std::optional<SearchResultDto>& result() const { return m_result; }
    const QList<MessageHit>& messageHits() const { return m_messageHits; }
    // Nothing from the server and no messages.
    bool isEmptyResult() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runUniversalSearch(QString query);

    ServerSearch m_server;
    LocalSearch m_local;
    QString m_query;
    std::optional<SearchResultDto> m_result;
    bool m_searching = false;
    QList<MessageHit> m_messageHits;
};

}  // namespace zelmo

namespace zelmo {
class MessageStore;
struct StoredMessageMatch;
// A stored match with the defaults for what the store does not hold of its chat.
MessageHit messageHitOf(const StoredMessageMatch& match);
// The store's 50 newest messages that contain the query as typed; a store not open, or any
// failure, gives no hits.
QCoro::Task<QList<MessageHit>> searchStoredMessages(MessageStore* store, QString query);
}  // namespace zelmo
