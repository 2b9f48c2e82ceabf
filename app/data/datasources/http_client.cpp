#include "data/datasources/http_client.h"

#include "core/async/completer.h"
#include "data/datasources/json_scan.h"
#include "data/datasources/url_encoding.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

namespace zelmo {

namespace {

Q_LOGGING_CATEGORY(lcHttp, "zelmo.http")

// Why this client stopped a reply, kept on the reply itself.
constexpr char kStopKind[] = "zelmoStopKind";
constexpr char kStopReason[] = "zelmoStopReason";

constexpr int kMaxJsonDepth = HttpClient::kMaxJsonDepth;
// A streamed answer is read this much at a time, with at most a few pieces waiting in the reply.
constexpr qint64 kAnswerPieceBytes = 64LL * 1024;
constexpr qint64 kStreamedReadBuffer = 4 * kAnswerPieceBytes;

bool isJsonContentType(const QByteArray& contentType)
{
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || (mime.startsWith("application/") && mime.endsWith("+json")) ||
           mime == "text/json";
}

RequestFailure::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    // A reply this client aborts carries its own reason; any other cancelled one ran into the
    // transfer time-out.
    case QNetworkReply::OperationCanceledError: return RequestFailure::Kind::timeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::UnknownNetworkError: return RequestFailure::Kind::connectionError;
    case QNetworkReply::ProxyTimeoutError: return RequestFailure::Kind::timeout;
    default: return RequestFailure::Kind::other;
    }
}

// Checked by a scan first: a parser with a callback for every value is markedly slower.
void checkNesting(const QByteArray& bytes)
{
    if (!json_scan::nestingWithin(bytes, kMaxJsonDepth + 1))
        throw std::runtime_error("JSON nested too deeply");
}

// Resumes once the reply has more to read or has finished.
QCoro::Task<> moreOrFinished(QNetworkReply* reply)
{
    if (reply->bytesAvailable() > 0 || reply->isFinished())
        co_return;
    auto arrived = std::make_shared<Completer<bool>>();
    const QMetaObject::Connection more =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [arrived] { arrived->complete(true); });
    const QMetaObject::Connection finished =
        QObject::connect(reply, &QNetworkReply::finished, reply, [arrived] { arrived->complete(true); });
    auto waiting = arrived->future();
    co_await std::move(waiting);
    QObject::disconnect(more);
    QObject::disconnect(finished);
}

std::runtime_error formatFailure(const Json::exception& e)
{
    return std::runtime_error(std::string("FormatException: ") + e.what());
}

}  // namespace

Json decodeResponseBody(const QByteArray& bytes, const QByteArray& contentType)
{
    if (bytes.isEmpty())
        return nullptr;
    if (!isJsonContentType(contentType))
        return Json(QString::fromUtf8(bytes).toStdString());
    checkNesting(bytes);
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw formatFailure(e);
    }
}

void checkJsonBody(const QByteArray& bytes)
{
    if (json_scan::wellFormed(bytes, kMaxJsonDepth + 1))
        return;
    // Refused by the scan: the parser has the last word, and its account of where it went wrong.
    checkNesting(bytes);
    try {
        [[maybe_unused]] const Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw formatFailure(e);
    }
}

std::shared_ptr<HttpClient> HttpClient::create()
{
    return std::shared_ptr<HttpClient>(new HttpClient);
}

QNetworkAccessManager* HttpClient::networkManager()
{
    // Owned by the application object so it goes before the event loop does.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setAutoDeleteReplies(false);
        // Its connection thread is stopped while the application object is still whole: as a
        // child it would go only after the application stopped delivering events, and an idle
        // connection's event in that window crashes the exit.
        qAddPostRoutine([] { delete manager.data(); });
    }
    return manager;
}

bool HttpClient::installInterceptor(const QString& key, std::shared_ptr<HttpInterceptor> interceptor)
{
    for (const auto& entry : m_interceptors) {
        if (entry.first == key)
            return false;
    }
    m_interceptors.emplace_back(key, std::move(interceptor));
    return true;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    auto self = shared_from_this();
    const auto interceptors = m_interceptors;  // installing during a request does not affect it
    for (const auto& entry : interceptors)
        request = co_await entry.second->onRequest(std::move(request));

    std::optional<RequestFailure> failure;
    try {
        co_return co_await self->transfer(request);
    } catch (const RequestFailure& f) {
        failure = f;
    }
    for (const auto& entry : interceptors)
        co_await entry.second->onError(*failure);
    throw *failure;
}

namespace {

constexpr int kMaxRedirects = 50;

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const int defaultPort = a.scheme() == u"https" ? 443 : 80;
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port(defaultPort) == b.port(defaultPort);
}

}  // namespace

// The token and request bodies (passwords among them) never follow a redirect to another
// scheme, host or port: such a redirect comes back as it is, and its status fails the request.
// Redirects are followed here, not by the network layer: under load its own following at times
// sent the new request twice and merged both answers' headers into one reply (a content type of
// "application/json, application/json"), so a good answer no longer read as JSON.
QCoro::Task<QNetworkReply*> HttpClient::sendFollowingRedirects(QByteArray method, QUrl url, QByteArray payload,
                                                               QList<QPair<QByteArray, QByteArray>> headers,
                                                               std::shared_ptr<RequestCancellation> cancellation,
                                                               std::function<QCoro::Task<>(QByteArray)> onPiece,
                                                               std::shared_ptr<std::exception_ptr> pieceFailure)
{
    const QDeadlineTimer deadline(m_requestDeadlineMs);
    const int deadlineMs = m_requestDeadlineMs;
    const qint64 maxBytes = m_maxAnswerBytes;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest net(url);
        net.setTransferTimeout(m_transferTimeoutMs);
        net.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!payload.isEmpty())
            net.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        for (const auto& h : headers)
            net.setRawHeader(h.first, h.second);
        // Deleted with the event loop's next turn unless handed on.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
            networkManager()->sendCustomRequest(net, method, payload), [](QNetworkReply* r) { r->deleteLater(); });
        const QPointer<QNetworkReply> watched = reply.get();
        const auto stop = [watched](RequestFailure::Kind kind, const QString& reason) {
            if (!watched || watched->property(kStopReason).isValid())
                return;
            watched->setProperty(kStopKind, int(kind));
            watched->setProperty(kStopReason, reason);
            if (!watched->isFinished())
                watched->abort();
        };
        const auto tooLarge = [stop, maxBytes] {
            stop(RequestFailure::Kind::other, QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes));
        };
        const std::chrono::milliseconds left(std::max<qint64>(0, deadline.remainingTime()));
        QTimer::singleShot(left, reply.get(), [stop, deadlineMs] {
            stop(RequestFailure::Kind::timeout,
                 QStringLiteral("No complete answer within %1 s").arg(QString::number(deadlineMs / 1000.0)));
        });
        // A successful JSON answer goes to `onPiece` as it comes: decided with its headers, before
        // any of the body is counted, and from then on only a few pieces wait in the reply.
        auto streamed = std::make_shared<bool>(false);
        if (onPiece)
            QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [watched, streamed] {
                const int status = watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                *streamed = status >= 200 && status <= 299 &&
                            isJsonContentType(watched->header(QNetworkRequest::ContentTypeHeader).toByteArray());
                if (*streamed)
                    watched->setReadBufferSize(kStreamedReadBuffer);
            });
        // The announced length stops it before any of the body is kept; the count, an answer
        // that announced none.
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [tooLarge, maxBytes, streamed](qint64 received, qint64 total) {
                             if (!*streamed && (received > maxBytes || total > maxBytes))
                                 tooLarge();
                         });
        const int cancelKey = cancellation ? cancellation->onCancel([stop] {
            stop(RequestFailure::Kind::cancelled, QStringLiteral("The request was cancelled"));
        })
                                           : 0;
        if (onPiece) {
            // Until the headers say otherwise, and then piece by piece while the answer comes.
            for (;;) {
                const bool stopped = reply->property(kStopReason).isValid();
                if (*streamed && !stopped && reply->bytesAvailable() > 0) {
                    try {
                        auto taken = onPiece(reply->read(kAnswerPieceBytes));
                        co_await std::move(taken);
                    } catch (...) {
                        *pieceFailure = std::current_exception();
                        stop(RequestFailure::Kind::other, QStringLiteral("The answer could not be read"));
                    }
                    continue;
                }
                if (reply->isFinished())
                    break;
                if (stopped || (!*streamed && reply->bytesAvailable() > 0)) {
                    co_await qCoro(reply.get()).waitForFinished();
                    break;
                }
                auto next = moreOrFinished(reply.get());
                co_await std::move(next);
            }
        } else {
            co_await qCoro(reply.get()).waitForFinished();
        }
        if (cancellation)
            cancellation->forget(cancelKey);
        // An answer that came whole at once may finish before its progress is reported.
        if (!*streamed && reply->bytesAvailable() > maxBytes)
            tooLarge();
        if (reply->property(kStopReason).isValid())
            co_return reply.release();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        const QByteArray location = reply->rawHeader("Location");
        const QUrl target = url.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
        if (!redirect || location.isEmpty() || !target.isValid() || target.isRelative() || !sameOrigin(url, target) ||
            redirects == kMaxRedirects)
            co_return reply.release();
        // As browsers do: 303 turns anything but HEAD into a GET, 301 and 302 turn a POST into one.
        if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            payload.clear();
        }
        url = target;
    }
}

QCoro::Task<HttpResponse> HttpClient::transfer(HttpRequest request)
{
    const QString text =
        request.url + (request.query.empty() ? QString() : QStringLiteral("?") + encodeQuery(request.query));
    const QUrl url = QUrl::fromEncoded(text.toUtf8(), QUrl::StrictMode);
    if (!url.isValid())
        throw RequestFailure(RequestFailure::Kind::other, request, std::nullopt,
                             QStringLiteral("Invalid address: ") + text);

    QByteArray payload;
    if (request.body)
        payload = QByteArray::fromStdString(request.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    if (request.cancellation && request.cancellation->isCancelled())
        throw RequestFailure(RequestFailure::Kind::cancelled, request, std::nullopt,
                             QStringLiteral("The request was cancelled"));
    auto pieceFailure = std::make_shared<std::exception_ptr>();
    QNetworkReply* reply = co_await sendFollowingRedirects(request.method, url, std::move(payload), request.headers,
                                                           request.cancellation, request.onAnswerPiece, pieceFailure);
    // The reply goes with the event loop's next turn, whatever happens below.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply,
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    // The reader of a streamed answer refused it: its own failure, as a kept answer's would be.
    if (*pieceFailure)
        std::rethrow_exception(*pieceFailure);
    if (const QVariant reason = reply->property(kStopReason); reason.isValid()) {
        const auto kind = RequestFailure::Kind(reply->property(kStopKind).toInt());
        if (kind != RequestFailure::Kind::cancelled)
            qCWarning(lcHttp).noquote() << reason.toString() + QStringLiteral(": ") +
                                               QString::fromLatin1(request.method) + QLatin1Char(' ') +
                                               url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        throw RequestFailure(kind, request, std::nullopt, reason.toString());
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw RequestFailure(kindOf(reply->error()), request, std::nullopt, reply->errorString());
    }
    // A streamed answer cut off part way: what came was read, but it is not the whole answer.
    if (request.onAnswerPiece && reply->error() != QNetworkReply::NoError && status.toInt() >= 200 &&
        status.toInt() <= 299)
        throw RequestFailure(kindOf(reply->error()), request, std::nullopt, reply->errorString());
    HttpResponse response;
    response.statusCode = status.toInt();
    try {
        const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        QByteArray bytes = reply->readAll();
        if (request.keepJsonBytes && status.toInt() >= 200 && status.toInt() <= 299 && !bytes.isEmpty() &&
            isJsonContentType(contentType)) {
            checkJsonBody(bytes);
            response.jsonBytes = std::move(bytes);
        } else {
            response.data = decodeResponseBody(bytes, contentType);
        }
    } catch (const std::runtime_error& e) {
        // An answer that cannot be read is not an answer the callers could act on.
        throw RequestFailure(RequestFailure::Kind::other, request, std::nullopt, QString::fromUtf8(e.what()));
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        const int code = response.statusCode;
        // The reason goes into the message too, so logs say why and not only that.
        const auto reason = RequestFailure::reasonIn(response);
        QString message = QStringLiteral("The server answered with status %1").arg(code);
        if (reason)
            message += QStringLiteral(": ") + *reason;
        throw RequestFailure(RequestFailure::Kind::badStatus, request, std::move(response), std::move(message));
    }
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::request(QByteArray method, QString url, std::optional<Json> body,
                                              QueryParams query)
{
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.query = std::move(query);
    r.body = std::move(body);
    return send(std::move(r));
}

QCoro::Task<HttpResponse> HttpClient::get(QString url, QueryParams query)
{
    return request("GET", std::move(url), std::nullopt, std::move(query));
}

QCoro::Task<HttpResponse> HttpClient::post(QString url, std::optional<Json> body)
{
    return request("POST", std::move(url), std::move(body));
}

QCoro::Task<HttpResponse> HttpClient::put(QString url, std::optional<Json> body)
{
    return request("PUT", std::move(url), std::move(body));
}

QCoro::Task<HttpResponse> HttpClient::patch(QString url, std::optional<Json> body)
{
    return request("PATCH", std::move(url), std::move(body));
}

QCoro::Task<HttpResponse> HttpClient::del(QString url)
{
    return request("DELETE", std::move(url));
}

}  // namespace zelmo
