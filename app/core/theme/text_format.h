#pragma once

#include "core/theme/theme.h"

#include <QFont>

namespace zelmo {

// A step of the type scale: the FontSize tokens as a type.
enum class TypeRole {
    caption,
    small,
    compact,
    body,
    bodyLarge,
    title,
    titleLarge,
    headlineSmall,
    headline,
    headlineLarge
};

int pixelSizeOf(TypeRole role);

// How a painted text looks: a type role with its weight and a colour role. Painters keep their
// formats as constants and take the font and the colour from them in the theme they paint in.
struct TextFormat {
    TypeRole type = TypeRole::body;
    QFont::Weight weight = QFont::Normal;
    Theme::ColorRole colorRole = Theme::ColorRole::onSurface;

    // The base font (the widget's family and hinting) at this size and weight.
    QFont font(const QFont& base) const;
    QColor color(const QWidget* widget) const;
    QColor color(const ColorScheme& scheme) const;
};

}  // namespace zelmo
