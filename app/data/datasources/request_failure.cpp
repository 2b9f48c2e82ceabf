#include "data/datasources/request_failure.h"

namespace zelmo {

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

RequestFailure::RequestFailure(Kind kind, HttpRequest request, std::optional<HttpResponse> response,
                               QString message)
    : AppException(std::move(message)), m_kind(kind), m_request(std::move(request)),
      m_response(std::move(response))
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

QString RequestFailure::toString() const { return QStringLiteral("RequestFailure: ") + message(); }

}  // namespace zelmo
