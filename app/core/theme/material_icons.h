#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <optional>

namespace zelmo {

// Material icons by the code points the app's screens use, drawn from the installed Material
// icon font. Each code point maps to an icon name and from there to the glyph of the font on
// this system.
namespace MaterialIcons {

// Well-known code points used across the shell.
inline constexpr uint add = 0xE047;
inline constexpr uint close = 0xE16A;
inline constexpr uint person = 0xE491;
inline constexpr uint email = 0xE22A;  // envelope of e-mail fields
inline constexpr uint lock = 0xE3AE;
inline constexpr uint lockOutline = 0xE3B1;
inline constexpr uint error = 0xE237;
inline constexpr uint errorOutline = 0xE238;
inline constexpr uint arrowBack = 0xE092;
inline constexpr uint map = 0xF1AE;
inline constexpr uint chatBubbleOutline = 0xE155;

struct Entry {
    uint codePoint;       // the code point screens ask for
    const char* name;     // icon name
    uint glyph;           // code point in the installed font
    bool matchTextDirection;  // mirrored in right-to-left layouts
};

// Registers the icon font with the application once; false when the font file is missing.
bool ensureLoaded();
// The font family to draw glyphs with ("Material Icons").
QString family();
QFont font(int pixelSize);

std::optional<Entry> lookup(uint codePoint);
QString name(uint codePoint);   // empty when unknown
QString glyph(uint codePoint);  // the one-character text to draw; empty when unknown

// The icon painted at the given size and colour; mirrored when asked and the entry says so.
QPixmap pixmap(uint codePoint, int size, const QColor& color, bool rightToLeft = false,
               qreal devicePixelRatio = 1.0);
QIcon icon(uint codePoint, int size, const QColor& color, bool rightToLeft = false);

}  // namespace MaterialIcons

}  // namespace zelmo
