#include "core/errors/value_errors.h"

namespace zelmo {

FormatException::FormatException(QString message, QString source)
    : AppException(std::move(message)), m_source(std::move(source))
{
}

QString FormatException::toString() const
{
    QString report = QStringLiteral("FormatException");
    if (!message().isEmpty())
        report += QStringLiteral(": ") + message();
    if (m_source.isNull())
        return report;
    // Long sources are cut so an error line stays readable.
    QString shown = m_source.size() > 78 ? m_source.left(75) + QStringLiteral("...") : m_source;
    return report + QLatin1Char('\n') + shown;
}

}  // namespace zelmo
