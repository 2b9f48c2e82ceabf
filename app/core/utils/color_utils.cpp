#include "core/utils/color_utils.h"

#include "core/errors/value_errors.h"

namespace zelmo {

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
        const char16_t c = source.at(i).unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            throw FormatException(QStringLiteral("Invalid radix-16 number"), source);
        value = (value << 4) | quint64(digit);  // only the low 32 bits matter
    }
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

std::optional<QColor> parseHexColor(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    if (digits.isEmpty())
        return std::nullopt;
    try {
        return hexToColor(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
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

}  // namespace zelmo
