#pragma once

#include "core/errors/app_exception.h"
#include "data/datasources/http_types.h"

#include <optional>

namespace zelmo {

// The HTTP client's failure: what went wrong and, when an answer arrived, that answer.
class RequestFailure : public AppException {
public:
    enum class Kind { ConnectionError, Timeout, Cancelled, BadStatus, Other };

    RequestFailure(Kind kind, HttpRequest request, std::optional<HttpResponse> response, QString message);

    Kind kind() const noexcept { return m_kind; }
    const HttpRequest& request() const noexcept { return m_request; }
    const std::optional<HttpResponse>& response() const noexcept { return m_response; }
    // The answer's status, or 0 when no answer arrived.
    int statusCode() const noexcept { return m_response ? m_response->statusCode : 0; }
    QString toString() const override;

private:
    Kind m_kind;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
};

// A general failure with a message; its text form is "Exception: " + message.
class PlainFailure : public AppException {
public:
    using AppException::AppException;
};

// An answer member is missing or of the wrong JSON kind.
class TypeFailure : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return message(); }
};

// A text that should hold a value in some format (a date and time) does not.
class FormatFailure : public AppException {
public:
    using AppException::AppException;
    QString toString() const override { return QStringLiteral("FormatException: ") + message(); }
};

}  // namespace zelmo
