#pragma once

#include "core/async/scheduler.h"
#include "core/json/json.h"
#include "core/stream/broadcast.h"
#include "data/datasources/socket_connection.h"
#include "data/datasources/socket_events.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelmo {

class SecureStorage;

// One server frame as the realtime stream publishes it: read once into its event, which is what
// listeners read; the frame's type stays for logs.
struct SocketEvent {
    std::optional<QString> type;  // absent when the frame had no (or a null) "type"
    live::Event event;

    static SocketEvent decode(std::optional<QString> type, const Json& data);
};

// The live connection to the server: JSON text frames over one WebSocket, reconnecting with
// back-off (2 s doubling to 30 s, back to 2 s once a connection has answered a ping) for as long
// as a connection is wanted, re-announcing the user
// and the open chat after every handshake, and republishing every frame on `stream()`.
// A handshake refused with 401 ends the retries until the next connect() and is reported on
// sessionRefusals(): retrying a token the server refused cannot succeed. A peer that goes quiet
// (an upgrade or a ping left unanswered) and a frame over the size limit count as a drop, as the
// connection reports them (SocketLimits).
class SocketDataSource : public QObject {
public:
    // Reads the bearer token (none when signed out).
    using TokenReader = std::function<QCoro::Task<std::optional<QString>>()>;
    using LogSink = std::function<void(const QString& line)>;

    struct Options {
        QString apiBaseUrl;                         // empty: AppConfig::apiBaseUrl() at each attempt
        SocketConnectionFactory connectionFactory;  // empty: QWebSocket with the default SocketLimits
        std::shared_ptr<Scheduler> scheduler;       // empty: QTimer
        LogSink log;                                // empty: the "zelmo.socket" category (info, off by default)
    };

    explicit SocketDataSource(TokenReader readToken, Options options = {});
    ~SocketDataSource() override;

    // The token as the REST client keeps it: "jwt_token" in secure storage.
    static TokenReader tokenFromSecureStorage(std::shared_ptr<SecureStorage> storage);

    // The socket address for a REST base address, without the token: ws(s) scheme, and
    // "/api" in the path becoming "/api/socket.io" unless the path already names "/socket.io".
    static QUrl socketUrl(const QString& apiBaseUrl);
    static QUrl withToken(QUrl url, const QString& token);

    Broadcast<SocketEvent>& stream() { return m_events; }
    // Every completed handshake, numbered from 1 for this object; published before any frame the
    // new connection brings. Frames sent while no connection was open are not replayed by the
    // server: a listener that keeps state catches up on every handshake completed after it last
    // read the server's state.
    Broadcast<quint64>& connections() { return m_connections; }
    // Handshakes completed so far (the number the last one was published with).
    quint64 handshakes() const { return m_handshakes; }

    void connect();
    void disconnect();
    void registerUser(qint64 userId);
    void joinChat(QString chatId);
    void leaveChat(std::optional<QString> chatId = std::nullopt);

    bool isConnected() const { return m_isConnected; }
    bool isConnecting() const { return m_isConnecting; }
    // A reconnect waits for its back-off time.
    bool reconnectPending() const { return m_reconnectTimer != nullptr; }
    std::optional<QString> currentChatId() const { return m_currentChatId; }

private:
    QCoro::Task<> doConnect();
    SocketConnection::Handlers handlersFor(quint64 attempt, QString token);
    void onRefused(quint64 attempt, const QString& token);
    void onHandshake(quint64 attempt);
    void onDisconnected(quint64 attempt);
    void scheduleReconnect();
    // Frames read off the connection go out together: the first of a burst posts one delivery,
    // and that delivery parses and publishes every frame read until then, one at a time. A burst
    // then costs one turn of the event loop, and no parsed frame waits in the queue. The flushes
    // its listeners ask for that are due at once (a fold, and the store's publication of it) run
    // as the delivery ends, in the same turn.
    void queueFrame(const QString& text);
    void deliverFrames(const std::shared_ptr<std::vector<QString>>& burst);
    void handleMessage(const QString& text);
    void send(const QString& type, Json data);
    void dropChannel();
    void log(const QString& line) const;
    void logFrame(const QString& line) const;
    // A frame passed over: counted, and told without its content.
    void refuseFrame(const QString& kind);
    bool isCurrent(quint64 attempt) const { return attempt == m_attempt; }

    TokenReader m_readToken;
    QString m_apiBaseUrl;
    SocketConnectionFactory m_connectionFactory;
    std::shared_ptr<Scheduler> m_scheduler;
    bool m_logsToCategory = false;
    LogSink m_log;

    std::shared_ptr<SocketConnection> m_channel;
    std::vector<std::shared_ptr<SocketConnection>> m_retired;  // dropped, destroyed on the next turn
    std::optional<QString> m_currentChatId;
    bool m_isConnected = false;
    bool m_isConnecting = false;
    bool m_stopped = true;
    std::unique_ptr<Scheduler::Handle> m_reconnectTimer;
    int m_reconnectDelaySeconds = 2;
    Broadcast<SocketEvent> m_events;
    Broadcast<quint64> m_connections;
    quint64 m_handshakes = 0;
    quint64 m_refusedFrames = 0;  // frames passed over as unreadable
    QHash<QString, quint64> m_refusedByKind;
    std::optional<qint64> m_userId;
    // The burst whose delivery is posted and still takes frames; a handshake closes it, so the
    // new connection's frames go out after the handshake's publication.
    std::shared_ptr<std::vector<QString>> m_burst;
    // Identifies the attempt whose callbacks count; bumped when an attempt ends or is stopped,
    // so reports from an earlier connection (a late close, a second error) are ignored.
    quint64 m_attempt = 0;
};

}  // namespace zelmo
