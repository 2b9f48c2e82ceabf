/*
 * Turns a text format into what a painter needs: a font, made from a copy of a base font with the
 * size and weight replaced, and a colour, resolved from a given scheme or from the theme of a
 * widget.
 */
#include "core/theme/text_format.h"

#include "core/theme/tokens.h"

namespace zelmo {

int pixelSizeOf(TypeRole role)
{
    switch (role) {
    case TypeRole::caption: return FontSize::caption;
    case TypeRole::small: return FontSize::small;
    case TypeRole::compact: return FontSize::compact;
    case TypeRole::body: return FontSize::body;
    case TypeRole::bodyLarge: return FontSize::bodyLarge;
    case TypeRole::title: return FontSize::title;
    case TypeRole::titleLarge: return FontSize::titleLarge;
    case TypeRole::headlineSmall: return FontSize::headlineSmall;
    case TypeRole::headline: return FontSize::headline;
    case TypeRole::headlineLarge: return FontSize::headlineLarge;
    }
    return FontSize::body;
}

QFont TextFormat::font(const QFont& base) const
{
    QFont f = base;
    // Replaces the base font's size even when that was given in points; its family and other
    // settings carry over.
    f.setPixelSize(pixelSizeOf(type));
    f.setWeight(weight);
    return f;
}

QColor TextFormat::color(const QWidget* widget) const
{
    return Theme::colorOf(widget, colorRole);
}

QColor TextFormat::color(const ColorScheme& scheme) const
{
    return Theme::colorOf(scheme, colorRole);
}

}  // namespace zelmo
