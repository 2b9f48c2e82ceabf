/*
 * Builds a whole set of light or dark colour roles from one seed colour. The seed is taken from
 * sRGB through linear light and XYZ to CIELAB, where its hue and chroma are read and its lightness
 * is dropped. Each role then names a chroma and a tone, and toneOf runs the same conversion
 * backwards to get a displayable colour. Everything here is a pure function without shared state,
 * so calls may come in any order.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelmo {

namespace {

// Reference white with Y scaled to 100. Both directions divide or multiply by the same values, so
// neutral greys stay neutral on the way there and back.
constexpr double kD65[3] = {95.047, 100.0, 108.883};

double linearize(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double delinearize(double c)
{
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    // The cube root and the straight line meet at e: k * e is 8, and (8 + 16) / 116 equals 6/29,
    // the cube root of e. Changing one constant alone would open a jump between the branches.
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInv(double f)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double f3 = f * f * f;
    return f3 > e ? f3 : (116.0 * f - 16.0) / k;
}

struct Lch {
    double l, c, h;
};

Lch lchOf(const QColor& color)
{
    const double r = linearize(color.redF()), g = linearize(color.greenF()), b = linearize(color.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) * 100.0;
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) * 100.0;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) * 100.0;
    const double fx = labF(x / kD65[0]), fy = labF(y / kD65[1]), fz = labF(z / kD65[2]);
    const double l = 116.0 * fy - 16.0, a = 500.0 * (fx - fy), bb = 200.0 * (fy - fz);
    // atan2 answers from -180 to 180 degrees, so negative angles are moved up by a turn: -30
    // becomes 330.
    double h = std::atan2(bb, a) * 180.0 / std::numbers::pi;
    if (h < 0)
        h += 360.0;
    return {l, std::hypot(a, bb), h};
}

// sRGB components of an LCh colour; false when it lies outside the gamut.
bool rgbOf(const Lch& lch, double out[3])
{
    const double hr = lch.h * std::numbers::pi / 180.0;
    const double a = lch.c * std::cos(hr), b = lch.c * std::sin(hr);
    const double fy = (lch.l + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
    const double x = labFInv(fx) * kD65[0] / 100.0, y = labFInv(fy) * kD65[1] / 100.0,
                 z = labFInv(fz) * kD65[2] / 100.0;
    const double lin[3] = {3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z,
                           0.0557 * x - 0.2040 * y + 1.0570 * z};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        // The small tolerance keeps rounding in the matrices from rejecting colours on the gamut's
        // edge. The components are clamped and written even when the result is false.
        if (lin[i] < -1e-4 || lin[i] > 1.0001)
            inside = false;
        out[i] = std::clamp(delinearize(std::clamp(lin[i], 0.0, 1.0)), 0.0, 1.0);
    }
    return inside;
}

}  // namespace

QColor toneOf(double hueDegrees, double chroma, double tone)
{
    if (tone <= 0)
        return QColor(0, 0, 0);
    if (tone >= 100)
        return QColor(255, 255, 255);
    double rgb[3];
    // Largest chroma up to the requested one that stays inside sRGB (bisection).
    if (!rgbOf({tone, chroma, hueDegrees}, rgb)) {
        // lo is kept at a chroma that fits, starting from grey, and hi at one that does not. From
        // 84 the first probe is 42; 24 halvings leave a gap of about 0.000005.
        double lo = 0, hi = chroma;
        for (int i = 0; i < 24; ++i) {
            const double mid = (lo + hi) / 2;
            if (rgbOf({tone, mid, hueDegrees}, rgb))
                lo = mid;
            else
                hi = mid;
        }
        // The last probe may have been one that did not fit, so the components are computed again
        // at lo.
        rgbOf({tone, lo, hueDegrees}, rgb);
    }
    return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
}

ColorScheme ColorScheme::fromSeed(const QColor& seed, bool dark)
{
    const Lch s = lchOf(seed);
    const double hue = s.h;
    // A dull seed is lifted to chroma 48, while a stronger one keeps its own: 20 becomes 48, 70
    // stays 70.
    auto p = [&](double t) { return toneOf(hue, std::max(48.0, s.c), t); };
    auto sec = [&](double t) { return toneOf(hue, 16.0, t); };
    // The third accent sits 60 degrees further round the hue circle, wrapped at a full turn: 330
    // gives 30.
    auto ter = [&](double t) { return toneOf(std::fmod(hue + 60.0, 360.0), 24.0, t); };
    auto n = [&](double t) { return toneOf(hue, 4.0, t); };
    auto nv = [&](double t) { return toneOf(hue, 8.0, t); };
    // Hue and chroma are fixed here, so the error colours are the same for every seed.
    auto e = [&](double t) { return toneOf(25.0, 84.0, t); };

    ColorScheme c;
    c.dark = dark;
    if (!dark) {
        c.primary = p(40), c.onPrimary = p(100), c.primaryContainer = p(90), c.onPrimaryContainer = p(10);
        c.secondary = sec(40), c.onSecondary = sec(100), c.secondaryContainer = sec(90),
        c.onSecondaryContainer = sec(10);
        c.tertiary = ter(40), c.onTertiary = ter(100), c.tertiaryContainer = ter(90), c.onTertiaryContainer = ter(10);
        c.error = e(40), c.onError = e(100), c.errorContainer = e(90), c.onErrorContainer = e(10);
        c.background = n(99), c.onBackground = n(10);
        c.surface = n(99), c.onSurface = n(10), c.surfaceVariant = nv(90), c.onSurfaceVariant = nv(30);
        c.outline = nv(50), c.outlineVariant = nv(80);
        // inversePrimary takes the tone that primary has in the opposite brightness, here 80 and
        // in the dark branch 40.
        c.inverseSurface = n(20), c.onInverseSurface = n(95), c.inversePrimary = p(80);
    } else {
        c.primary = p(80), c.onPrimary = p(20), c.primaryContainer = p(30), c.onPrimaryContainer = p(90);
        c.secondary = sec(80), c.onSecondary = sec(20), c.secondaryContainer = sec(30),
        c.onSecondaryContainer = sec(90);
        c.tertiary = ter(80), c.onTertiary = ter(20), c.tertiaryContainer = ter(30), c.onTertiaryContainer = ter(90);
        c.error = e(80), c.onError = e(20), c.errorContainer = e(30), c.onErrorContainer = e(90);
        c.background = n(10), c.onBackground = n(90);
        c.surface = n(10), c.onSurface = n(90), c.surfaceVariant = nv(30), c.onSurfaceVariant = nv(80);
        c.outline = nv(60), c.outlineVariant = nv(30);
        c.inverseSurface = n(90), c.onInverseSurface = n(20), c.inversePrimary = p(40);
    }
    c.shadow = QColor(0, 0, 0);
    c.scrim = QColor(0, 0, 0);
    return c;
}

}  // namespace zelmo
