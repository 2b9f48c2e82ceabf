#include "core/theme/emoji_font.h"

#include <QFontInfo>

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

namespace zelmo {

const QStringList& colorEmojiFamilies()
{
    static const QStringList families{QStringLiteral("Noto Color Emoji"), QStringLiteral("NotoColorEmoji")};
    return families;
}

QFont emojiFont(const QFont& base, int pixelSize)
{
    QFont font = base;
    QStringList families = colorEmojiFamilies();
    // The family actually drawn, not a generic alias, so anything the emoji font lacks still
    // looks like the surrounding text.
    for (const QString& family : QStringList{QFontInfo(base).family()} + base.families()) {
        if (!families.contains(family))
            families << family;
    }
    font.setFamilies(families);
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;

// Parts that belong to the emoji before them: a presentation selector, a keycap, a skin tone, a
// flag's tag letters.
bool continuesEmoji(char32_t c)
{
    return c == kEmojiPresentation || c == kKeycap || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_MODIFIER) ||
           (c >= 0xE0020 && c <= 0xE007F);
}

// A code point drawn as an emoji: one shown so by default, or one asked to be by what follows it.
bool startsEmoji(char32_t c, char32_t next)
{
    if (u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION) ||
        u_hasBinaryProperty(UChar32(c), UCHAR_REGIONAL_INDICATOR))
        return true;
    return u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI) && (next == kEmojiPresentation || next == kKeycap);
}

}  // namespace

QFont emojiFontFor(const QFont& base, int pixelSize, const QString& text)
{
    QFont font = emojiFont(base, pixelSize);
    const QList<QTextLayout::FormatRange> ranges = emojiFormats(text, base);
    if (ranges.size() == 1 && ranges.first().start == 0 && ranges.first().length == text.size())
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
    return font;
}

QList<QTextLayout::FormatRange> emojiFormats(const QString& text, const QFont& base)
{
    QList<QTextLayout::FormatRange> ranges;
    const QList<uint> points = text.toUcs4();
    const auto units = [](char32_t c) { return c > 0xFFFF ? 2 : 1; };
    // Made at the first emoji: finding the font costs more than reading a text without one.
    std::optional<QTextCharFormat> format;
    std::optional<QTextCharFormat> merging;
    QChar::Script script = QChar::Script_Common;  // of the last letter before the emoji
    int at = 0;                                   // in UTF-16 units
    for (qsizetype i = 0; i < points.size();) {
        const char32_t c = points[i];
        const char32_t next = i + 1 < points.size() ? points[i + 1] : 0;
        if (!startsEmoji(c, next)) {
            if (const QChar::Script own = QChar::script(c); own > QChar::Script_Common)
                script = own;
            at += units(c);
            ++i;
            continue;
        }
        const int start = at;
        at += units(c);
        ++i;
        // The rest of the sequence: its modifiers, and every part joined on by a zero-width joiner.
        while (i < points.size()) {
            const char32_t part = points[i];
            if (continuesEmoji(part) || u_hasBinaryProperty(UChar32(part), UCHAR_REGIONAL_INDICATOR)) {
                at += units(part);
                ++i;
            } else if (part == kZeroWidthJoiner && i + 1 < points.size()) {
                at += units(part) + units(points[i + 1]);
                i += 2;
            } else {
                break;
            }
        }
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start) {
            ranges.last().length += at - start;
            continue;
        }
        // An emoji takes the script of the letters before it. After Latin letters (or none) the
        // colour face alone keeps each sequence whole. After another script (Devanagari) the face
        // is not chosen alone, and the script's own fallbacks draw an outline or a box: there the
        // face's list is merged, and leads.
        const bool alone = script == QChar::Script_Common || script == QChar::Script_Latin;
        std::optional<QTextCharFormat>& chosen = alone ? format : merging;
        if (!chosen) {
            chosen.emplace();
            QFont font = emojiFont(base, base.pixelSize() > 0 ? base.pixelSize() : QFontInfo(base).pixelSize());
            if (alone)
                font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
            chosen->setFont(font);
        }
        ranges.append(QTextLayout::FormatRange{start, at - start, *chosen});
    }
    return ranges;
}

QString emojiRichText(const QString& text, const QFont& base)
{
    QString out;
    int at = 0;
    // The colour face with the text's own after it, as emojiFormats sets them: the colour face
    // alone is passed over after a script it does not cover (Devanagari).
    QStringList families;
    for (const QString& family : emojiFont(base, 1).families())
        families << QLatin1Char('\'') + family + QLatin1Char('\'');
    const QString familyList = families.join(QLatin1Char(','));
    for (const QTextLayout::FormatRange& range : emojiFormats(text, base)) {
        out += text.mid(at, range.start - at).toHtmlEscaped();
        out += QStringLiteral("<span style=\"font-family:%1\">%2</span>")
                   .arg(familyList, text.mid(range.start, range.length).toHtmlEscaped());
        at = range.start + range.length;
    }
    return out + text.mid(at).toHtmlEscaped();
}

}  // namespace zelmo
