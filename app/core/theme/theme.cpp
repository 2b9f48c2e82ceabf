/*
 * Styles widgets by writing role names into dynamic properties that style sheet selectors match,
 * and resolves colour roles to real colours for painting. The setters store a name only when it
 * differs and then polish the widget again, so the property comes first and the repolish after.
 * Painted colours take another path: the widget's palette decides between the light and dark
 * scheme, and the role is looked up in it.
 */
#include "core/theme/theme.h"

#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTabBar>
#include <QStyle>
#include <QWidget>

namespace zelmo {

const ColorScheme& schemeFor(const QWidget* widget)
{
    // Both schemes are copied once, on the first call, and live until the program ends, so callers
    // may keep the returned reference.
    static const ColorScheme light = AppTheme::light().scheme;
    static const ColorScheme dark = AppTheme::dark().scheme;
    // The text colour tells the theme apart: light text is drawn on dark surfaces. (A view's
    // window colour is not reliable: style sheets may clear it.)
    const bool isDark = widget && widget->palette().color(QPalette::Text).lightness() >= 128;
    // Lightness runs from 0 to 255: white text gives 255 and picks dark, black text gives 0 and
    // picks light. A null widget gets the light scheme.
    return isDark ? dark : light;
}

namespace Theme {

namespace {

// The texts must match the style sheet's selectors exactly; a differing spelling leaves the widget
// unstyled without any error.
const char* textRoleName(TextRole role)
{
    switch (role) {
    case TextRole::secondary: return "secondary";
    case TextRole::error: return "error";
    case TextRole::hint: return "hint";
    case TextRole::caption: return "caption";
    case TextRole::bodySmall: return "bodySmall";
    case TextRole::bodyCompact: return "bodyCompact";
    case TextRole::body: return "body";
    case TextRole::bodyLarge: return "bodyLarge";
    case TextRole::titleMedium: return "titleMedium";
    case TextRole::titleLarge: return "titleLarge";
    case TextRole::headlineSmall: return "headlineSmall";
    case TextRole::headline: return "headline";
    case TextRole::sectionHeader: return "sectionHeader";
    case TextRole::badge: return "badge";
    }
    return "";
}

const char* colorRoleName(ColorRole role)
{
    switch (role) {
    case ColorRole::primary: return "primary";
    case ColorRole::onSurface: return "onSurface";
    case ColorRole::onSurfaceVariant: return "onSurfaceVariant";
    case ColorRole::error: return "error";
    case ColorRole::failure: return "failure";
    case ColorRole::success: return "success";
    case ColorRole::warning: return "warning";
    case ColorRole::grey: return "grey";
    case ColorRole::greyDark: return "greyDark";
    case ColorRole::link: return "link";
    case ColorRole::onAccent: return "onAccent";
    }
    return "";
}

const char* variantName(ButtonVariant variant)
{
    switch (variant) {
    case ButtonVariant::text: return "text";
    case ButtonVariant::filled: return "filled";
    case ButtonVariant::tonal: return "tonal";
    case ButtonVariant::outlined: return "outlined";
    case ButtonVariant::fab: return "fab";
    case ButtonVariant::destructive: return "destructive";
    case ButtonVariant::destructiveOutlined: return "destructiveOutlined";
    case ButtonVariant::destructiveText: return "destructiveText";
    case ButtonVariant::accent: return "accent";
    case ButtonVariant::success: return "success";
    }
    return "";
}

const char* surfaceName(Surface surface)
{
    switch (surface) {
    case Surface::card: return "card";
    case Surface::outlinedCard: return "outlinedCard";
    case Surface::tonalCard: return "tonalCard";
    case Surface::accentCard: return "accentCard";
    case Surface::handle: return "handle";
    case Surface::borderedCard: return "borderedCard";
    }
    return "";
}

void setRoleProperty(QWidget* widget, const char* property, const char* value)
{
    const QString text = QString::fromLatin1(value);
    // An unset property reads as an empty text, so the first real name goes through, while
    // repeating the current name avoids another polish and repaint.
    if (widget->property(property).toString() == text)
        return;
    widget->setProperty(property, text);
    repolish(widget);
}

}  // namespace

void setTextRole(QWidget* widget, TextRole role)
{
    setRoleProperty(widget, "textRole", textRoleName(role));
}

void setColorRole(QWidget* widget, ColorRole role)
{
    setRoleProperty(widget, "colorRole", colorRoleName(role));
}

void setVariant(QAbstractButton* button, ButtonVariant variant)
{
    setRoleProperty(button, "variant", variantName(variant));
}

void setSurface(QWidget* widget, Surface surface)
{
    // A plain QWidget draws a sheet background only with this attribute.
    widget->setAttribute(Qt::WA_StyledBackground);
    setRoleProperty(widget, "surface", surfaceName(surface));
}

// Works from the stored names: a "destructiveText" variant is enough, and so is a "tonal" button
// whose colour role is "failure". With neither property set the answer is false.
bool looksDestructive(const QWidget* button)
{
    const QString variant = button->property("variant").toString();
    for (ButtonVariant v :
         {ButtonVariant::destructive, ButtonVariant::destructiveOutlined, ButtonVariant::destructiveText})
        if (variant == QLatin1String(variantName(v)))
            return true;
    return button->property("colorRole").toString() == QLatin1String(colorRoleName(ColorRole::failure));
}

void setFieldError(QWidget* field, bool error)
{
    // An unset property reads as false, so clearing a field that never had an error does nothing.
    if (field->property("error").toBool() == error)
        return;
    field->setProperty("error", error);
    repolish(field);
}

// The chip mark stays once set, so a later change of selection rewrites only the variant and
// polishes the button once.
void setChip(QPushButton* button, bool selected)
{
    setRoleProperty(button, "chip", "true");
    setVariant(button, selected ? ButtonVariant::tonal : ButtonVariant::outlined);
}

void setUnderlinedTabs(QTabBar* tabs)
{
    setRoleProperty(tabs, "tabLook", "underline");
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Only WindowText changes. schemeFor reads the Text role, so a light colour set here does not
    // make the widget count as dark.
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QColor colorOf(const QWidget* widget, ColorRole role)
{
    return colorOf(schemeFor(widget), role);
}

QColor colorOf(const ColorScheme& s, ColorRole role)
{
    switch (role) {
    case ColorRole::primary: return s.primary;
    case ColorRole::onSurface: return s.onSurface;
    case ColorRole::onSurfaceVariant: return s.onSurfaceVariant;
    case ColorRole::error: return s.error;
    // From here to onAccent the scheme plays no part: success is #4CAF50 in light and dark alike.
    case ColorRole::failure: return AppColors::failure;
    case ColorRole::success: return AppColors::success;
    case ColorRole::warning: return AppColors::warning;
    case ColorRole::grey: return AppColors::grey;
    case ColorRole::greyDark: return AppColors::greyDark;
    case ColorRole::link: return AppColors::seed;
    case ColorRole::onAccent: return QColor(Qt::white);
    }
    return s.onSurface;
}

void repolish(QWidget* widget)
{
    // A widget not yet polished reads its properties when it is; one already shown must be
    // polished again for property selectors to see the change.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // The order matters: the style first undoes its setup for the old property values, then
    // applies the rules matching the new ones.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace Theme

}  // namespace zelmo
