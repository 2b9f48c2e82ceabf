#include "data/datasources/socket_data_source.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/config/app_config.h"
#include "core/errors/app_exception.h"
#include "core/stream/deferred_flush.h"
#include "core/platform/secure_storage.h"
#include "data/datasources/json_scan.h"
#include "data/datasources/session_refusal.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace zelmo {

namespace {

// Off by default (QT_LOGGING_RULES="zelmo.socket.debug=true" shows it): a busy channel must not
// cost the UI thread a line per frame.
Q_LOGGING_CATEGORY(lcSocket, "zelmo.socket", QtWarningMsg)

// Frames nest far less than this; deeper input would only risk the stack in recursive copies.
constexpr int kMaxFrameDepth = 256;

void logToCategory(const QString& line)
{
    qCInfo(lcSocket).noquote() << line;
}

// The depth is checked by a scan first: a parser with a callback for every value is markedly slower.
Json parseFrame(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (!json_scan::nestingWithin(utf8, kMaxFrameDepth + 1))
        throw std::runtime_error("frame nested too deeply");
    return Json::parse(utf8.constBegin(), utf8.constEnd());
}

}  // namespace

SocketEvent SocketEvent::decode(std::optional<QString> type, const Json& data)
{
    live::Event event = decodeLiveEvent(type, data);
    return SocketEvent{std::move(type), std::move(event)};
}

SocketDataSource::SocketDataSource(TokenReader readToken, Options options)
    : m_readToken(std::move(readToken)), m_apiBaseUrl(std::move(options.apiBaseUrl)),
      m_connectionFactory(options.connectionFactory
                              ? std::move(options.connectionFactory)
                              : SocketConnectionFactory([] { return makeWebSocketConnection(); })),
      m_scheduler(options.scheduler ? std::move(options.scheduler) : Scheduler::qtTimers()),
      m_logsToCategory(!options.log), m_log(options.log ? std::move(options.log) : LogSink(&logToCategory))
{
}

SocketDataSource::~SocketDataSource() = default;

SocketDataSource::TokenReader SocketDataSource::tokenFromSecureStorage(std::shared_ptr<SecureStorage> storage)
{
    // Not a coroutine: returns the storage's own task; the storage lives in the captured pointer.
    return [storage = std::move(storage)] { return storage->read(QStringLiteral("jwt_token")); };
}

QUrl SocketDataSource::socketUrl(const QString& apiBaseUrl)
{
    QUrl url(apiBaseUrl);
    if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    // Only the path is rewritten: a host such as "api.example" must stay as it is.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.contains(QLatin1String("/socket.io"))) {
        path.replace(QLatin1String("/api"), QLatin1String("/api/socket.io"));
        url.setPath(path, QUrl::TolerantMode);
    }
    return url;
}

QUrl SocketDataSource::withToken(QUrl url, const QString& token)
{
    QUrlQuery params(url);
    params.removeAllQueryItems(QStringLiteral("token"));
    QString query = params.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += QLatin1String("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

void SocketDataSource::connect()
{
    m_stopped = false;
    if (m_isConnected || m_isConnecting)
        return;
    detached(doConnect(), QStringLiteral("SocketDataSource.connect"));
}

QCoro::Task<> SocketDataSource::doConnect()
{
    m_reconnectTimer.reset();
    if (m_stopped)
        co_return;
    m_isConnecting = true;
    const quint64 attempt = ++m_attempt;
    auto alive = guard(this);
    try {
        const std::optional<QString> token = co_await m_readToken();
        // A stop (or a newer attempt) while the token was read: this attempt opens nothing.
        if (!alive || !isCurrent(attempt))
            co_return;
        if (!token || token->isEmpty()) {
            m_isConnecting = false;
            co_return;
        }
        const QUrl url = socketUrl(m_apiBaseUrl.isEmpty() ? AppConfig::apiBaseUrl() : m_apiBaseUrl);
        log(QStringLiteral("Connecting to WebSocket: ") + url.toString());
        m_channel = m_connectionFactory();
        // Keep the connection alive through open(): it may report a failure synchronously.
        const std::shared_ptr<SocketConnection> channel = m_channel;
        channel->open(withToken(url, *token), handlersFor(attempt, *token));
    } catch (...) {
        const QString error = currentExceptionText();
        if (alive && isCurrent(attempt)) {
            log(QStringLiteral("Failed to connect to WebSocket: ") + error);
            onDisconnected(attempt);
        }
    }
}

SocketConnection::Handlers SocketDataSource::handlersFor(quint64 attempt, QString token)
{
    // Each handler checks that the source still exists and the connection is still its current one.
    const auto alive = guard(this);
    SocketConnection::Handlers h;
    h.handshakeUnauthorized = [alive, this, attempt, token] {
        if (alive && isCurrent(attempt))
            onRefused(attempt, token);
    };
    h.handshakeCompleted = [alive, this, attempt] {
        if (alive && isCurrent(attempt))
            onHandshake(attempt);
    };
    h.handshakeFailed = [alive, this, attempt](const QString& error) {
        if (!alive || !isCurrent(attempt))
            return;
        log(QStringLiteral("WebSocket ready error: ") + error);
        onDisconnected(attempt);
    };
    h.textReceived = [alive, this, attempt](const QString& text) {
        if (!alive || !isCurrent(attempt))
            return;
        // A frame after the registration shows the server took the connection as the user's: one
        // cut soon after is tried again soon (a server that ends every connection at once never
        // gets this far).
        if (m_userId)
            m_reconnectDelaySeconds = 2;
        queueFrame(text);
    };
    h.pingAnswered = [alive, this, attempt] {
        // Only a connection that stayed up a whole ping cycle earns a quick reconnect: one that
        // a server ends at once every time (a frame over the limit) keeps backing off.
        if (alive && isCurrent(attempt))
            m_reconnectDelaySeconds = 2;
    };
    h.errorOccurred = [alive, this, attempt](const QString& error) {
        if (!alive || !isCurrent(attempt))
            return;
        log(QStringLiteral("WebSocket error: ") + error);
        onDisconnected(attempt);
    };
    h.closed = [alive, this, attempt] {
        if (!alive || !isCurrent(attempt))
            return;
        log(QStringLiteral("WebSocket connection closed"));
        onDisconnected(attempt);
    };
    return h;
}

void SocketDataSource::onHandshake(quint64 attempt)
{
    if (m_stopped)
        return;
    try {
        log(QStringLiteral("Connected to WebSocket"));
        m_isConnected = true;
        m_isConnecting = false;
        if (m_userId)
            send(QStringLiteral("register_user"), Json{{"user_id", *m_userId}});
        if (m_currentChatId)
            send(QStringLiteral("join_chat"), Json{{"chatId", m_currentChatId->toStdString()}});
        m_burst.reset();
        m_connections.publish(++m_handshakes);
    } catch (...) {
        log(QStringLiteral("WebSocket ready error: ") + currentExceptionText());
        onDisconnected(attempt);
    }
}

void SocketDataSource::onDisconnected(quint64 attempt)
{
    if (!isCurrent(attempt))
        return;
    ++m_attempt;  // one failure is counted once, however many paths report it
    m_isConnected = false;
    m_isConnecting = false;
    dropChannel();
    if (!m_stopped)
        scheduleReconnect();
}

void SocketDataSource::onRefused(quint64 attempt, const QString& token)
{
    if (!isCurrent(attempt))
        return;
    log(QStringLiteral("WebSocket refused: the server did not accept the sign-in"));
    ++m_attempt;
    m_isConnected = false;
    m_isConnecting = false;
    m_reconnectTimer.reset();
    dropChannel();
    sessionRefusals().publish({token, QStringLiteral("socket")});
}

void SocketDataSource::scheduleReconnect()
{
    m_reconnectTimer.reset();
    log(QStringLiteral("Scheduling WebSocket reconnect in %1 seconds").arg(m_reconnectDelaySeconds));
    m_reconnectTimer =
        m_scheduler->singleShot(std::chrono::seconds(m_reconnectDelaySeconds), [alive = guard(this), this] {
            if (alive && !m_stopped)
                detached(doConnect(), QStringLiteral("SocketDataSource.reconnect"));
        });
    m_reconnectDelaySeconds = std::clamp(m_reconnectDelaySeconds * 2, 2, 30);
}

void SocketDataSource::queueFrame(const QString& text)
{
    if (!m_burst) {
        m_burst = std::make_shared<std::vector<QString>>();
        // Posted to this object: the delivery goes with it, and runs in order with the
        // publications posted around it.
        QMetaObject::invokeMethod(
            this, [this, burst = m_burst] { deliverFrames(burst); }, Qt::QueuedConnection);
    }
    m_burst->push_back(text);
}

void SocketDataSource::deliverFrames(const std::shared_ptr<std::vector<QString>>& burst)
{
    if (m_burst == burst)
        m_burst.reset();
    // What the frames ask to have folded and published goes out in this turn, after the last one.
    const DeferredFlush::Batch batch;
    const auto alive = guard(this);
    for (QString& text : *burst) {
        handleMessage(std::exchange(text, QString()));
        if (!alive)  // a listener ended the source
            return;
    }
}

void SocketDataSource::handleMessage(const QString& text)
{
    try {
        Json frame = parseFrame(text);
        if (!frame.is_object())
            throw std::runtime_error("frame is not a JSON object");
        std::optional<QString> type;
        Json data;
        if (auto it = frame.find("type"); it != frame.end() && !it->is_null()) {
            if (!it->is_string())
                throw std::runtime_error("\"type\" is not text");
            type = QString::fromStdString(it->get<std::string>());
        }
        if (auto it = frame.find("data"); it != frame.end())
            data = std::move(*it);
        const SocketEvent event = SocketEvent::decode(std::move(type), data);
        // Per frame: only at debug level, and the line is not even built unless someone reads it.
        if (!m_logsToCategory || lcSocket().isDebugEnabled())
            logFrame(QStringLiteral("Received WebSocket message: type=") + event.type.value_or(QStringLiteral("null")));
        // Runs from this source's own delivery on the event loop, so the channel's rule holds.
        m_events.publishNow(event);
    } catch (const Json::exception& e) {
        // The parser's own text quotes the frame: only the kind of fault and where it stands.
        refuseFrame(QStringLiteral("not readable as JSON (%1)")
                        .arg(QString::fromUtf8(e.what()).section(QLatin1Char(']'), 0, 0).remove(QLatin1Char('['))));
    } catch (const std::exception& e) {
        refuseFrame(QString::fromUtf8(e.what()));
    }
}

void SocketDataSource::refuseFrame(const QString& kind)
{
    ++m_refusedFrames;
    // A flood of one fault is told at its 1st, 2nd, 4th, 8th, … frame, not at each.
    const quint64 ofKind = ++m_refusedByKind[kind];
    if ((ofKind & (ofKind - 1)) != 0)
        return;
    const QString line = QStringLiteral("Error handling message: %1 (%2 of this kind; %3 skipped so far)")
                             .arg(kind)
                             .arg(ofKind)
                             .arg(m_refusedFrames);
    // Kept by a default run: what the server sent that this client cannot read.
    if (m_logsToCategory)
        qCWarning(lcSocket).noquote() << line;
    else
        m_log(line);
}

void SocketDataSource::send(const QString& type, Json data)
{
    if (!m_channel)
        return;
    Json frame;
    frame["type"] = type.toStdString();
    frame["data"] = std::move(data);
    m_channel->sendText(QString::fromStdString(frame.dump()));
}

void SocketDataSource::dropChannel()
{
    if (!m_channel)
        return;
    // Not destroyed here: this may run inside one of the connection's own callbacks. Kept here
    // rather than in the queued call itself, because a call still queued when the application
    // ends is destroyed under the event queue's lock, where the connection could not clean up.
    SocketConnection* retired = m_channel.get();
    m_retired.push_back(std::move(m_channel));
    m_channel.reset();
    QTimer::singleShot(0, this, [this, retired] {
        std::erase_if(m_retired, [retired](const auto& c) { return c.get() == retired; });
    });
}

void SocketDataSource::registerUser(qint64 userId)
{
    m_userId = userId;
    if (m_isConnected)
        send(QStringLiteral("register_user"), Json{{"user_id", userId}});
}

void SocketDataSource::joinChat(QString chatId)
{
    m_currentChatId = chatId;
    if (m_isConnected)
        send(QStringLiteral("join_chat"), Json{{"chatId", chatId.toStdString()}});
}

void SocketDataSource::leaveChat(std::optional<QString> chatId)
{
    const std::optional<QString> id = chatId ? chatId : m_currentChatId;
    if (!id)
        return;
    if (m_currentChatId == id)
        m_currentChatId.reset();
    if (m_isConnected)
        send(QStringLiteral("leave_chat"), Json{{"chatId", id->toStdString()}});
}

void SocketDataSource::disconnect()
{
    m_stopped = true;
    ++m_attempt;  // whatever the running attempt reports from now on is ignored
    m_reconnectTimer.reset();
    if (m_channel) {
        m_channel->close();
        dropChannel();
    }
    m_isConnected = false;
    m_isConnecting = false;
}

void SocketDataSource::log(const QString& line) const
{
    m_log(line);
}

void SocketDataSource::logFrame(const QString& line) const
{
    if (m_logsToCategory)
        qCDebug(lcSocket).noquote() << line;
    else
        m_log(line);
}

}  // namespace zelmo
