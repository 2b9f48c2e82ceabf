/*
 * Builds the client's exception texts and turns caught exceptions into display text.
 */
#include "core/errors/app_exception.h"

namespace zelmo {

// The UTF-8 copy is a member because what() returns a pointer into it.
AppException::AppException(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

QString AppException::toString() const
{
    return QStringLiteral("Exception: ") + m_message;
}

QString exceptionText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppException*>(&e))
        return app->toString();
    return QString::fromUtf8(e.what());
}

QString currentExceptionText()
{
    try {
        // Rethrows the exception being handled to learn its type; with none, this ends the
        // program.
        throw;
    } catch (const std::exception& e) {
        return exceptionText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace zelmo
