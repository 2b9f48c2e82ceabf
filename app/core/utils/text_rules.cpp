/*
 * Holds the small text rules for trimming, shortening, line breaks and numbers, as functions
 * without state. The shortening functions all end in safeLeft, so a change to the cutting rule
 * belongs there, and both line break functions share one replacement routine. Numbers are read and
 * written in a fixed form that does not depend on the locale.
 */
#include "core/utils/text_rules.h"

#include "core/utils/text_cut.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zelmo {

bool isTrimmedSpace(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

bool isBlank(const QString& text)
{
    for (QChar c : text)
        if (!isTrimmedSpace(c))
            return false;
    return true;
}

QString trimmedText(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin)))
        ++begin;
    // Stopping at begin covers a text of white space only: both ends meet and the result is empty.
    while (end > begin && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString leftWithoutSplittingPair(const QString& text, qsizetype limit)
{
    return safeLeft(text, limit);  // the one surrogate-safe cut rule
}

// The mark comes on top of the limit: "abcdefg" with limit 5 gives "abcde…", six units. A text of
// exactly the limit is not marked.
QString previewText(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return leftWithoutSplittingPair(text, limit) + QChar(0x2026);
}

QString boundedText(const QString& text, qsizetype limit)
{
    return previewText(text, limit);
}

std::optional<QString> boundedText(const std::optional<QString>& text, qsizetype limit)
{
    return text ? std::optional<QString>(previewText(*text, limit)) : std::nullopt;
}

namespace {

QString replaceLineBreaks(const QString& text, QChar by)
{
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    // The pair has to go first, otherwise "\r\n" would turn into two breaks instead of one.
    out.replace(QLatin1String("\r\n"), QString(by));
    out.replace(QLatin1Char('\n'), by);
    out.replace(QLatin1Char('\r'), by);
    return out;
}

}  // namespace

QString withLayoutLineBreaks(const QString& text)
{
    return replaceLineBreaks(text, QChar::LineSeparator);
}

QString onOneLine(const QString& text)
{
    return replaceLineBreaks(text, QLatin1Char(' '));
}

// "> @ann: hi", an empty line and "yes" give "yes": one quoted line goes, with the white space
// after it. A text that starts like a quote but has no line break is kept whole.
QString messageOwnText(const QString& content)
{
    if (!content.startsWith(QLatin1String("> @")))
        return content;
    const qsizetype newline = content.indexOf(QLatin1Char('\n'));
    if (newline < 0)
        return content;
    qsizetype start = newline + 1;
    while (start < content.size() && content.at(start).isSpace())
        ++start;
    return content.mid(start);
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "-5" gives -5 and "007" gives 7; "+5", "-" alone and digits of other scripts give nothing.
std::optional<qint64> parseWholeNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    int i = 0;
    const bool negative = text.front() == u'-';
    if (negative)
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits and an 8 does not, so the lowest 64-bit value, whose magnitude ends
        // in 8, is refused too.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

QString shortestDecimalText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero is not below zero, so the sign test further down would lose its minus.
    if (d == 0)
        return std::signbit(d) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest digits that read back to the same double, laid out as display texts write them
    // (a decimal point always, exponent form from 1e21 and below 1e-6).
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exp10 = std::stoi(sci.substr(ePos + 1));
    const int k = int(digits.size());
    // 40.715 comes as "4.0715e+01": digits "40715", exponent 1, so n is 2 and the text is "40" +
    // "." + "715".
    const int n = exp10 + 1;  // position of the decimal point after the first n digits

    std::string out = d < 0 ? "-" : "";
    // A whole number: 1200 has digits "12" and n 4, so two zeros are filled in, giving "1200.0".
    // 1e20 has n 21 and is still written out; 1e21 is not.
    if (k <= n && n <= 21) {
        out += digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 has digits "15" and n -3, so three zeros follow the point.
        out += "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // 1.5e-7 has digits "15" and n -6, which gives "1.5e-7"; a single digit gets no point, as
        // in "1e+21".
        out += digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        const int e = n - 1;
        out += e >= 0 ? "e+" : "e-";
        out += std::to_string(std::abs(e));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

}  // namespace zelmo
