/*
 * Builds the text parts of a request address. encodeQuery joins parameters in their given order,
 * passing keys and values through encodeUrlComponent, and decimalText writes doubles independently
 * of the locale. The functions share no state.
 */
#include "data/datasources/url_encoding.h"

#include <charconv>
#include <cmath>

namespace zelmo {

QString encodeUrlComponent(const QString& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        // As a signed char, a byte above 0x7F would be negative and index outside kHex. "é" is the
        // bytes C3 A9 and becomes "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '_' || b == '.' || b == '!' || b == '~' || b == '*' || b == '\'' || b == '(' || b == ')';
        if (keep) {
            out += QLatin1Char(static_cast<char>(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return out;
}

QString encodeQuery(const QueryParams& query)
{
    QString out;
    for (const auto& [key, value] : query) {
        // An empty out means the first pair, since a written pair leaves at least its "=".
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += encodeUrlComponent(key) + QLatin1Char('=') + encodeUrlComponent(value);
    }
    return out;
}

QString decimalText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    char buf[64];
    std::to_chars_result r;
    // Zero is below 1e-6 yet belongs to the fixed form. These bounds also keep fixed text well
    // within buf.
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        // "1e+21" / "1e-7" as the server's reader prints them
        std::string s(buf, r.ptr);
        const auto e = s.find('e');
        std::string mantissa = s.substr(0, e);
        std::string exponent = s.substr(e + 1);
        const bool negative = exponent[0] == '-';
        exponent.erase(0, 1);
        // to_chars writes at least two exponent digits: 1e-7 comes as "1e-07", and "07" is cut to
        // "7". The last digit stays.
        while (exponent.size() > 1 && exponent[0] == '0')
            exponent.erase(0, 1);
        return QString::fromStdString(mantissa + (negative ? "e-" : "e+") + exponent);
    }
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    QString s = QString::fromLatin1(buf, static_cast<int>(r.ptr - buf));
    // A whole value comes without a point: 37 as "37", negative zero as "-0".
    if (!s.contains(QLatin1Char('.')))
        s += QStringLiteral(".0");
    if (s == QStringLiteral("-0.0"))
        return QStringLiteral("-0.0");
    return s;
}

}  // namespace zelmo
