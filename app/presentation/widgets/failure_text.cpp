#include "presentation/widgets/failure_text.h"

#include "core/errors/app_exception.h"
#include "data/datasources/request_failure.h"

namespace zelmo {

QString withoutExceptionPrefix(const QString& text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString failureText(const std::exception& e)
{
    if (const auto* failure = dynamic_cast<const RequestFailure*>(&e)) {
        const auto& response = failure->response();
        if (response && response->data.is_object() && response->data.contains("error") &&
            response->data["error"].is_string())
            return QString::fromStdString(response->data["error"].get<std::string>());
    }
    return withoutExceptionPrefix(exceptionText(e));
}

QString currentFailureText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace zelmo
