/*
 * Turns exceptions into display text: a string under "error" in the response's JSON wins, and
 * everything else goes through exceptionText and loses one leading prefix.
 */
#include "presentation/widgets/failure_text.h"

#include "core/errors/app_exception.h"
#include "data/datasources/request_failure.h"

namespace zelmo {

namespace {

QString dropExceptionPrefix(QString text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

}  // namespace

QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const RequestFailure*>(&e)) {
        const auto& response = failure->response();
        if (response && response->data.is_object() && response->data.contains("error") &&
            response->data["error"].is_string())
            return QString::fromStdString(response->data["error"].get<std::string>());
    }
    return dropExceptionPrefix(exceptionText(e));
}

QString currentFailureText()
{
    try {
        // A bare throw raises the exception being handled again so that its type can be matched
        // here; with none being handled it ends in std::terminate.
        throw;
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace zelmo
