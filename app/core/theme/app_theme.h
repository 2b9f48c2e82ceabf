#pragma once

#include "core/theme/color_scheme.h"
#include "core/theme/tokens.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QWidget;

namespace zelmo {

// One theme: the Material-like look expressed as a palette plus a style sheet.
struct ThemeData {
    ColorScheme scheme;
    QPalette palette;
    QString styleSheet;
    QStringList fontFallback;  // families tried after the default one (colour emoji)
    QColor pageBackground;
    QColor appBarBackground;
    QColor appBarForeground;
    int appBarElevation = 0;
    int appBarScrolledUnderElevation = 1;

    bool isDark() const { return scheme.dark; }
};

class AppTheme {
public:
    // A new theme value on every call, over schemes built once.
    static ThemeData light();
    static ThemeData dark();

    static bool systemPrefersDark();

    // Installs palette, style sheet and font fallback on the application, the keyboard focus
    // mark (installKeyboardFocusMark) and the button radius follower.
    static void apply(QApplication& app, const ThemeData& theme);
    // Widgets that get focus from the keyboard (Tab, Backtab, a shortcut) carry the property
    // "keyboardFocus" while they have it: the style sheet rings buttons, painted controls ask
    // hasKeyboardFocus. A click gives focus without the ring.
    static void installKeyboardFocusMark(QApplication& app);
    // Push and tool buttons lower than 40 px get the corner radius of half their height (the
    // sheet's 20 px would not fit them), kept up to date as they are resized.
    static void installButtonRadiusFollower(QApplication& app);
    static bool hasKeyboardFocus(const QWidget* widget);
    // Rings a widget that was given the focus for the keyboard's sake (a dialog's opening
    // choice, which Enter presses) however it was reached; the ring goes with the focus.
    static void showFocusRing(QWidget* widget);
    // Same on one widget and its children only (tests and previews draw both themes side by side).
    static void applyTo(QWidget* widget, const ThemeData& theme);

private:
    static ThemeData build(const ColorScheme& scheme);
    static const ColorScheme& lightScheme();
    static const ColorScheme& darkScheme();
};

// The style sheet of a scheme; widgets pick a Material variant with the dynamic property
// "variant" ("filled", "outlined", "text", "tonal"), text roles with "textRole" and text colours
// with "colorRole" (set them with the Theme:: helpers of core/theme/theme.h).
QString styleSheetFor(const ColorScheme& scheme, const QColor& scaffold);

}  // namespace zelmo
