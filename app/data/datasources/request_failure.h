#pragma once

#include "core/errors/app_exception.h"
#include "core/errors/value_errors.h"
#include "data/datasources/http_types.h"

#include <optional>

namespace zelmo {

// The HTTP client's failure: what went wrong and, when an answer arrived, that answer.
class RequestFailure : public AppException {
public:
    enum class Kind { connectionError, timeout, cancelled, badStatus, other };

    RequestFailure(Kind kind, HttpRequest request, std::optional<HttpResponse> response, QString message);

    Kind kind() const noexcept { return m_kind; }
    const HttpRequest& request() const noexcept { return m_request; }
    const std::optional<HttpResponse>& response() const noexcept { return m_response; }
    // The answer's status, or 0 when no answer arrived.
    int statusCode() const noexcept { return m_response ? m_response->statusCode : 0; }
    // The server's own reason for refusing: the answer's "error" text, when the answer is a JSON
    // object that has one.
    std::optional<QString> serverReason() const { return m_response ? reasonIn(*m_response) : std::nullopt; }
    static std::optional<QString> reasonIn(const HttpResponse& response);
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

// An answer member is missing or of the wrong JSON kind: the same failure the entity
// readers raise.
using TypeFailure = TypeError;

// A text that should hold a date and time (or another format) does not.
using FormatFailure = FormatException;

}  // namespace zelmo
