#pragma once

#include <QColor>

namespace zelmo {

// Material 3 colour roles, generated from one seed colour as tonal palettes.
struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary;

    static ColorScheme fromSeed(const QColor& seed, bool dark);
};

// One colour of a tonal palette: the seed's hue and the given chroma at a CIELAB lightness
// (tone 0 = black, 100 = white), with chroma reduced until the colour fits into sRGB.
QColor toneOf(double hueDegrees, double chroma, double tone);

}  // namespace zelmo
