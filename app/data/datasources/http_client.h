#pragma once

#include "data/datasources/http_types.h"
#include "data/datasources/request_failure.h"

#include <QCoro/QCoroTask>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace zelmo {

// Hooks around every request of one client. onRequest may change the request before it leaves;
// onError sees every failure and passes it on by returning (or replaces it by throwing).
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;
    virtual QCoro::Task<HttpRequest> onRequest(HttpRequest request) = 0;
    virtual QCoro::Task<> onError(RequestFailure failure) = 0;
};

// JSON over HTTP on the process-wide network manager. Statuses 200-299 succeed; every other
// outcome throws RequestFailure (after the error hooks ran). Always held by shared_ptr so a
// request in flight keeps its client alive.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static constexpr int kDefaultTransferTimeoutMs = 60000;
    // However slowly the answer trickles in, a request (its redirects included) ends after this.
    static constexpr int kDefaultRequestDeadlineMs = 120000;
    // An answer larger than this is refused before it is read: far above any real answer kept
    // whole, far below what would exhaust memory. An answer read piece by piece (the sync) is
    // bounded by what its reader holds at once instead.
    static constexpr qint64 kDefaultMaxAnswerBytes = qint64(32) << 20;
    // Deeper documents are refused rather than risking the stack in later recursive walks.
    static constexpr int kMaxJsonDepth = 256;

    static std::shared_ptr<HttpClient> create();
    // The one network manager of the process, created on first use on the UI thread.
    static QNetworkAccessManager* networkManager();

    // Adds an interceptor under a key unless one with that key is already installed; returns
    // whether it was added. Several owners of one client thus install their hooks only once.
    bool installInterceptor(const QString& key, std::shared_ptr<HttpInterceptor> interceptor);
    int interceptorCount() const { return static_cast<int>(m_interceptors.size()); }

    // Aborts a transfer that receives nothing for this long.
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    // Fails a request (kind Timeout) that has not completely answered this long after it started.
    void setRequestDeadlineMs(int ms) { m_requestDeadlineMs = ms; }
    int requestDeadlineMs() const { return m_requestDeadlineMs; }
    // Fails a request (kind Other) whose answer is, or says it will be, larger than this.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }
    qint64 maxAnswerBytes() const { return m_maxAnswerBytes; }

    QCoro::Task<HttpResponse> send(HttpRequest request);

    // One request of any method; the verb helpers below are this with their method filled in.
    QCoro::Task<HttpResponse> request(QByteArray method, QString url, std::optional<Json> body = std::nullopt,
                                      QueryParams query = {});
    QCoro::Task<HttpResponse> get(QString url, QueryParams query = {});
    QCoro::Task<HttpResponse> post(QString url, std::optional<Json> body = std::nullopt);
    QCoro::Task<HttpResponse> put(QString url, std::optional<Json> body = std::nullopt);
    QCoro::Task<HttpResponse> patch(QString url, std::optional<Json> body = std::nullopt);
    QCoro::Task<HttpResponse> del(QString url);

private:
    HttpClient() = default;
    QCoro::Task<HttpResponse> transfer(HttpRequest request);
    // The finished reply, after following redirects within the same origin; the caller owns it.
    // A reply this client stopped (deadline, size, cancellation) carries the reason as properties.
    // With `onPiece`, a successful JSON answer goes to it as it arrives; its failure is kept in
    // `pieceFailure` and ends the transfer.
    QCoro::Task<QNetworkReply*> sendFollowingRedirects(QByteArray method, QUrl url, QByteArray payload,
                                                       QList<QPair<QByteArray, QByteArray>> headers,
                                                       std::shared_ptr<RequestCancellation> cancellation,
                                                       std::function<QCoro::Task<>(QByteArray)> onPiece,
                                                       std::shared_ptr<std::exception_ptr> pieceFailure);

    std::vector<std::pair<QString, std::shared_ptr<HttpInterceptor>>> m_interceptors;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    int m_requestDeadlineMs = kDefaultRequestDeadlineMs;
    qint64 m_maxAnswerBytes = kDefaultMaxAnswerBytes;
};

// Decodes a body: JSON when the content type says JSON, a text otherwise, null when empty.
// Throws std::runtime_error on malformed JSON.
Json decodeResponseBody(const QByteArray& bytes, const QByteArray& contentType);
// Checks a JSON body as decodeResponseBody does (nesting, well-formedness) without building it;
// throws the same std::runtime_error.
void checkJsonBody(const QByteArray& bytes);

}  // namespace zelmo
