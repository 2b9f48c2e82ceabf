#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include "core/json/json.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelmo {

// Lets a caller give up requests in flight: cancel() aborts each transfer that carries this
// object, and those requests fail with the kind Cancelled. Cancelling is final: a request sent
// with an already cancelled object fails at once.
class RequestCancellation {
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // For the HTTP client: `abort` runs at cancel() until the returned key is forgotten.
    int onCancel(std::function<void()> abort);
    void forget(int key);

private:
    bool m_cancelled = false;
    int m_nextKey = 0;
    std::vector<std::pair<int, std::function<void()>>> m_aborts;
};

// Query parameters in the order they are sent; values are already in their text form.
using QueryParams = std::vector<std::pair<QString, QString>>;

struct HttpRequest {
    QByteArray method = "GET";
    QString url;  // absolute, path already encoded, without the query
    QueryParams query;
    std::optional<Json> body;  // sent as UTF-8 JSON when present
    QList<QPair<QByteArray, QByteArray>> headers;
    QVariantMap extra;  // notes interceptors leave for their own error hook
    // A successful JSON answer is checked but kept as its bytes (HttpResponse::jsonBytes), for a
    // caller that reads a large answer piece by piece.
    bool keepJsonBytes = false;
    // A successful JSON answer handed over a piece at a time as it arrives instead of being kept:
    // the next piece is read once the task for the last one has finished, so the transfer holds
    // no more than a few pieces, and the answer's length has no cap. A failure of the task ends
    // the transfer and is what the request throws.
    std::function<QCoro::Task<>(QByteArray piece)> onAnswerPiece;
    std::shared_ptr<RequestCancellation> cancellation;  // none: the request runs to its end

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse {  // NOLINT(bugprone-exception-escape): only Json's noexcept move is seen to throw
    int statusCode = 0;
    Json data;             // decoded body: JSON when the server says JSON, text otherwise, null when empty
    QByteArray jsonBytes;  // instead of data, when the request kept a successful JSON answer's bytes
};

}  // namespace zelmo
