#include "core/utils/color_utils.h"

#include "core/errors/value_errors.h"

namespace zelmo {

namespace {

// The value of one hexadecimal digit, or -1.
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

QColor hexToColor(const QString& text)
{
    QString rest = text;
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.remove(hash, 1);
    const QString source = QStringLiteral("FF") + rest;
    // Trailing white space is tolerated; every other character must be a hex digit.
    qsizetype end = source.size();
    while (end > 0 && source.at(end - 1).isSpace())
        --end;
    quint64 value = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const int digit = hexDigit(source.at(i).unicode());
        if (digit < 0)
            throw FormatException(QStringLiteral("Invalid radix-16 number"), source);
        value = (value << 4) | quint64(digit);  // only the low 32 bits matter
    }
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

std::optional<QColor> parseHexColor(const QString& text)
{
    QStringView digits = QStringView(text).trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    quint32 value = 0;
    for (QChar ch : digits) {
        const int digit = hexDigit(ch.unicode());
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | quint32(digit);
    }
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return QColor::fromRgba(QRgb(value));
}

QString colorToHex(const QColor& color)
{
    const quint32 argb = color.rgba();
    // The value's hex digits without the first two: six digits for any alpha of 0x10 or more.
    QString hex = QString::number(argb, 16).toUpper();
    return QLatin1Char('#') + hex.mid(2);
}

bool isEmoji(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return true;  // any non-ASCII unit belongs to a code point above U+007F
    return false;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace zelmo
