#include "core/theme/emoji_font.h"

#include <QFontInfo>

#include <algorithm>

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

}  // namespace zelmo
