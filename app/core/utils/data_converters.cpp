#include "core/utils/data_converters.h"

#include "core/errors/value_errors.h"

#include <cmath>

namespace zelmo {

namespace {
// 2^53: from here on a double no longer holds every integer.
constexpr double kExactDoubleLimit = 9007199254740992.0;
}  // namespace

DateTime dateTimeFromMilliseconds(qint64 ms)
{
    return DateTime::fromMillisecondsSinceEpoch(ms, false);
}

DateTime DataConverters::castToDateTime(const Json& value)
{
    if (value.is_string()) {
        const QString text = json::asString(value);
        // A date in the year 1 is how the server writes "no date".
        if (text.startsWith(QLatin1String("0001-")))
            return DateTime::now();
        return DateTime::parse(text).toLocal();
    }
    if (json::isInteger(value))
        return dateTimeFromMilliseconds(json::asInt(value));
    throw UnimplementedError(QStringLiteral("CastToDateTime failure ") + json::displayText(value));
}

qint64 DataConverters::castToInt(const Json& value)
{
    if (value.is_string()) {
        const QString text = json::asString(value);
        const QString t = text.trimmed();
        bool ok = false;
        // Plain decimal with an optional sign only (no hex, no grouping).
        bool shapeOk = !t.isEmpty();
        for (qsizetype i = 0; i < t.size() && shapeOk; ++i) {
            const QChar c = t.at(i);
            shapeOk = (c >= u'0' && c <= u'9') || (i == 0 && (c == u'+' || c == u'-') && t.size() > 1);
        }
        const qint64 v = shapeOk ? t.toLongLong(&ok, 10) : 0;
        if (!ok)
            throw FormatException(QStringLiteral("Invalid radix-10 number"), text);
        return v;
    }
    if (json::isInteger(value))
        return json::asInt(value);
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number())
        return json::asTruncatedInt(value);
    return 0;
}

QString DataConverters::castToString(const Json& value)
{
    if (value.is_null())
        throw UnimplementedError(QStringLiteral("CastToString failure"));
    // An id past 64 bits: kept exactly when the reader kept it whole, refused when only a
    // rounded double is left (two different ids would share one text).
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_float() && std::abs(value.get<double>()) >= kExactDoubleLimit)
        throw FormatException(QStringLiteral("A number too large to keep exactly"), json::displayText(value));
    return json::displayText(value);
}

QString DataConverters::castToId(const Json& value)
{
    if (value.is_null())
        throw UnimplementedError(QStringLiteral("CastToString failure"));
    if (value.is_string())
        return json::asString(value);
    if (value.is_number_unsigned())
        return QString::number(value.get<quint64>());
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::abs(d) >= kExactDoubleLimit)
            throw FormatException(QStringLiteral("A number too large to keep exactly"), json::displayText(value));
        if (std::trunc(d) == d)
            return QString::number(qint64(d));
    }
    throw FormatException(QStringLiteral("An id must be a text or an integer, not a ") +
                          QLatin1String(value.type_name()));
}

}  // namespace zelmo
