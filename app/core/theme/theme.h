#pragma once

#include "core/theme/color_scheme.h"
#include "core/theme/tokens.h"

#include <QColor>

class QAbstractButton;
class QPushButton;
class QTabBar;
class QWidget;

namespace zelmo {

// The colour roles of the theme a widget is drawn in.
const ColorScheme& schemeFor(const QWidget* widget);

// Styling through the application's style sheet: a widget names its role in a dynamic property
// and the sheet (built from the scheme, rebuilt when the theme changes) draws it. No widget needs
// a style sheet of its own for these.
namespace Theme {

// Size, weight and colour of a text ("textRole").
enum class TextRole {
    secondary,      // onSurfaceVariant colour, size unchanged
    error,          // scheme error colour, 12 px
    hint,           // grey #9E9E9E, 12 px
    caption,        // 11 px
    bodySmall,      // 12 px
    bodyCompact,    // 13 px
    body,           // 14 px
    bodyLarge,      // 15 px
    titleMedium,    // 16 px
    titleLarge,     // 18 px, bold
    headlineSmall,  // 20 px
    headline,       // 24 px, bold
    sectionHeader,  // grey #757575, 14 px, semi-bold: form section titles
    badge,          // white 11 px semi-bold on a red pill: counters on icons
};

// A text colour alone ("colorRole"); it wins over a text role's colour.
enum class ColorRole {
    primary,           // scheme primary
    onSurface,         // scheme onSurface
    onSurfaceVariant,  // scheme onSurfaceVariant
    error,             // scheme error
    failure,           // AppColors::failure, fixed red
    success,           // AppColors::success
    warning,           // AppColors::warning
    grey,              // AppColors::grey
    greyDark,          // AppColors::greyDark: muted captions that stay grey in both themes
    link,              // AppColors::seed, the plain blue of links and usernames
    onAccent,          // white, on a coloured fill
};

// Button look ("variant"): filled (primary), tonal, outlined or text (the default); fab is the
// round 56-pixel floating tool button; destructive is filled in the fixed red (delete, remove),
// destructiveOutlined is red text in a red outline (delete all, sign out); accent is filled in the
// app's blue in both themes with a taller padding (the sign-in forms' main action).
enum class ButtonVariant {
    text,
    filled,
    tonal,
    outlined,
    fab,
    destructive,
    destructiveOutlined,
    destructiveText,
    accent,
    success
};

// A box drawn behind a widget's contents ("surface").
enum class Surface {
    card,          // scheme surface, radius 12
    outlinedCard,  // base colour, faint grey border, radius 12; a button one greys on hover
    tonalCard,     // scheme primaryContainer, radius 10: cost and summary boxes
    accentCard,    // the app's blue (#2196F3), radius 12: the wallet balance
    borderedCard,  // scheme surface, outlineVariant border, radius 12; a primary ring when focused
    handle,        // light grey bar, radius 2: the drag handle on top of a sheet
};

void setTextRole(QWidget* widget, TextRole role);
void setColorRole(QWidget* widget, ColorRole role);
void setVariant(QAbstractButton* button, ButtonVariant variant);
void setSurface(QWidget* widget, Surface surface);
// A button drawn as a destructive choice: a destructive variant or the failure red text.
bool looksDestructive(const QWidget* button);

// A text field drawn as holding a wrong value (the failure-coloured border), or back as usual.
void setFieldError(QWidget* field, bool error);

// A filter chip: small padding, radius 8; tonal when selected, outlined otherwise.
void setChip(QPushButton* button, bool selected);

// Tabs drawn as text over a thin line, the current one in the primary colour and underlined.
void setUnderlinedTabs(QTabBar* tabs);

// A text colour of the widget's own, through its palette: for one-off colours no role names (a
// colour given for one spot, a translucent text on a coloured box). Pages that follow the theme
// set it again when they hear of a palette change.
void setTextColor(QWidget* widget, const QColor& color);

// The colour a role stands for in the widget's theme, or in a scheme: for painted parts.
QColor colorOf(const QWidget* widget, ColorRole role);
QColor colorOf(const ColorScheme& scheme, ColorRole role);

// Re-reads property selectors after a role property changed on a widget already shown.
void repolish(QWidget* widget);

}  // namespace Theme

}  // namespace zelmo
