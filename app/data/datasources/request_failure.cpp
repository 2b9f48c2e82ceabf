/*
 * Implements header lookup that ignores case, the list of aborts a cancellation runs, and the
 * failure that carries a request with its answer. A transfer registers its abort with onCancel()
 * and gives the key back to forget() when it no longer wants it; cancel() sets the flag first,
 * then runs what is still registered.
 */
#include "data/datasources/request_failure.h"

namespace zelmo {

// The first header that matches keeps its old spelling and takes the new value, so setting
// "accept" after "Accept" adds no second entry.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void RequestCancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // An abort may finish its request at once, which forgets its own entry.
    const auto aborts = std::exchange(m_aborts, {});
    for (const auto& entry : aborts)
        entry.second();
}

// An abort registered after cancel() is stored but not run, so isCancelled() has to be checked
// first.
int RequestCancellation::onCancel(std::function<void()> abort)
{
    const int key = ++m_nextKey;
    m_aborts.emplace_back(key, std::move(abort));
    return key;
}

void RequestCancellation::forget(int key)
{
    std::erase_if(m_aborts, [key](const auto& entry) { return entry.first == key; });
}

RequestFailure::RequestFailure(Kind kind, HttpRequest request, std::optional<HttpResponse> response, QString message)
    : AppException(std::move(message)), m_kind(kind), m_request(std::move(request)), m_response(std::move(response))
{
}

std::optional<QString> RequestFailure::reasonIn(const HttpResponse& response)
{
    if (!response.data.is_object())
        return std::nullopt;
    const auto it = response.data.find("error");
    if (it == response.data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString RequestFailure::toString() const
{
    return QStringLiteral("RequestFailure: ") + message();
}

}  // namespace zelmo
