#include "core/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QStyle>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QWidget>

namespace zelmo {

namespace {

QString hex(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

constexpr const char* kKeyboardFocus = "keyboardFocus";
// Buttons are pills: 20 px ends on the usual 40 px. The style drops a style sheet radius over half
// the height (square corners), so a lower button carries the radius that fits it in this property.
constexpr int kButtonRadius = 20;
constexpr const char* kButtonRadiusProperty = "buttonRadius";

class ButtonRadiusFollower : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize)
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        QWidget* widget = button;
        if (!widget)
            widget = qobject_cast<QToolButton*>(watched);
        if (!widget)
            return false;
        const int height = static_cast<QResizeEvent*>(event)->size().height();
        const int radius = height < 2 * kButtonRadius ? height / 2 : 0;  // 0: the sheet's own
        const QVariant current = widget->property(kButtonRadiusProperty);
        if (current.isValid() ? current.toInt() == radius : radius == 0)
            return false;
        widget->setProperty(kButtonRadiusProperty, radius);
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
        return false;
    }
};

class KeyboardFocusMark : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            m_tabPressed = key == Qt::Key_Tab || key == Qt::Key_Backtab;
            m_keyboard = true;
            return false;
        }
        if (type == QEvent::MouseButtonPress) {
            m_tabPressed = m_keyboard = false;
            return false;
        }
        if (type != QEvent::FocusIn && type != QEvent::FocusOut)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Qt also reports "tab" when it moves the focus off a control that was hidden or
        // deleted (a page replaced): only a real Tab key earns the ring.
        const bool tabbed = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && m_tabPressed;
        const bool marked = type == QEvent::FocusIn && (tabbed || (reason == Qt::ShortcutFocusReason && m_keyboard));
        if (widget->property(kKeyboardFocus).toBool() != marked) {
            widget->setProperty(kKeyboardFocus, marked);
            // Property selectors are read when the style polishes the widget.
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
            widget->update();
        }
        return false;
    }

private:
    bool m_tabPressed = false;
    bool m_keyboard = false;
};

QString rgba(const QColor& c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(alpha * 255));
}

QPalette paletteFor(const ColorScheme& s, const QColor& scaffold)
{
    QPalette p;
    p.setColor(QPalette::Window, scaffold);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surface);
    p.setColor(QPalette::AlternateBase, s.surfaceVariant);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Button, s.surface);
    p.setColor(QPalette::ButtonText, s.primary);
    p.setColor(QPalette::BrightText, s.onError);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Light, s.surfaceVariant);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    QColor disabled = s.onSurface;
    disabled.setAlphaF(0.38f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// Text roles (Theme::setTextRole): size and weight, and a colour for the grey roles.
QString textRoleSheet()
{
    struct Role {
        const char* name;
        int size;
        const char* extra;
    };
    const Role roles[] = {
        {"caption", FontSize::caption, ""},
        {"bodySmall", FontSize::small, ""},
        {"bodyCompact", FontSize::compact, ""},
        {"body", FontSize::body, ""},
        {"bodyLarge", FontSize::bodyLarge, ""},
        {"titleMedium", FontSize::title, ""},
        {"titleLarge", FontSize::titleLarge, " font-weight: bold;"},
        {"headlineSmall", FontSize::headlineSmall, ""},
        {"headline", FontSize::headlineLarge, " font-weight: bold;"},
    };
    QString css;
    for (const Role& r : roles)
        css += QStringLiteral("*[textRole=\"%1\"] { font-size: %2px;%3 }\n")
                   .arg(QLatin1String(r.name))
                   .arg(r.size)
                   .arg(QLatin1String(r.extra));
    // A counter on an icon: white on red, a pill 16 pixels high.
    css += QStringLiteral("*[textRole=\"badge\"] { background: %1; color: white; border-radius: 8px; padding: 0 4px;"
                          " font-size: %2px; font-weight: 600; }\n")
               .arg(hex(AppColors::failure))
               .arg(FontSize::caption);
    css += QStringLiteral("*[textRole=\"hint\"] { color: %1; font-size: %2px; }\n"
                          "*[textRole=\"sectionHeader\"] { color: %3; font-size: %4px; font-weight: 600; }\n")
               .arg(hex(AppColors::grey))
               .arg(FontSize::small)
               .arg(hex(AppColors::greyDark))
               .arg(FontSize::body);
    return css;
}

// Colour roles (Theme::setColorRole); after the text roles so they win over a role's colour.
QString colorRoleSheet(const ColorScheme& s)
{
    const std::pair<const char*, QColor> roles[] = {
        {"primary", s.primary},
        {"onSurface", s.onSurface},
        {"onSurfaceVariant", s.onSurfaceVariant},
        {"error", s.error},
        {"failure", AppColors::failure},
        {"success", AppColors::success},
        {"warning", AppColors::warning},
        {"grey", AppColors::grey},
        {"greyDark", AppColors::greyDark},
        {"link", AppColors::seed},
        {"onAccent", QColor(Qt::white)},
    };
    QString css;
    for (const auto& [name, color] : roles)
        css += QStringLiteral("*[colorRole=\"%1\"] { color: %2; }\n").arg(QLatin1String(name), hex(color));
    return css;
}

// Boxes behind contents. After the button rules so an outlined-card button keeps its own
// border when focused and greys (not tints) on hover.
QString surfaceSheet(const ColorScheme& s)
{
    return QStringLiteral("*[surface=\"card\"] { background: %1; border-radius: 12px; }\n"
                          "*[surface=\"outlinedCard\"], QPushButton[surface=\"outlinedCard\"] {"
                          " background: palette(base); border: 1px solid rgba(128,128,128,60); border-radius: 12px; }\n"
                          "QPushButton[surface=\"outlinedCard\"]:hover { background: rgba(128,128,128,30); }\n"
                          "*[surface=\"tonalCard\"] { background: %2; border-radius: 10px; }\n"
                          "*[surface=\"accentCard\"] { background: %3; border-radius: %4px; }\n"
                          "*[surface=\"handle\"] { background: %5; border-radius: 2px; }\n"
                          "*[surface=\"borderedCard\"] { background: %1; border: 1px solid %6; border-radius: %4px; }\n"
                          "*[surface=\"borderedCard\"]:focus { border: 2px solid %7; }\n")
        .arg(hex(s.surface), hex(s.primaryContainer), hex(AppColors::seed))
        .arg(Radius::md)
        .arg(hex(AppColors::greyLight), hex(s.outlineVariant), hex(s.primary));
}

// Buttons: the variants, the keyboard focus ring, chips and underlined tabs.
QString buttonSheet(const ColorScheme& s)
{
    QString css;
    // Buttons: filled (primary), tonal, outlined and text variants, all with a pill shape. The
    // style's own square focus frame is left out: the keyboard ring below marks focus.
    css += QStringLiteral("QPushButton { border: none; border-radius: 20px; padding: 10px 24px; font-weight: 500;"
                          " color: %1; background: transparent; outline: none; }\n"
                          "QPushButton:hover { background: %2; }\n"
                          "QPushButton:disabled { color: %3; }\n")
               .arg(hex(s.primary), rgba(s.primary, 0.08), rgba(s.onSurface, 0.38));
    // An icon and its text stay together as one centred group: without a text alignment the
    // style sends a right-to-left text to the far edge, away from its icon.
    css += QStringLiteral("QPushButton { text-align: center; }\n");
    css += QStringLiteral("QPushButton[variant=\"filled\"] { background: %1; color: %2; }\n"
                          "QPushButton[variant=\"filled\"]:hover { background: %3; }\n"
                          "QPushButton[variant=\"filled\"]:disabled { background: %4; color: %5; }\n")
               .arg(hex(s.primary), hex(s.onPrimary), hex(s.primary.lighter(110)), rgba(s.onSurface, 0.12),
                    rgba(s.onSurface, 0.38));
    css += QStringLiteral("QPushButton[variant=\"tonal\"] { background: %1; color: %2; }\n"
                          "QPushButton[variant=\"outlined\"] { border: 1px solid %3; }\n")
               .arg(hex(s.secondaryContainer), hex(s.onSecondaryContainer), hex(s.outline));
    css += QStringLiteral("QToolButton { border: none; border-radius: 20px; padding: 8px; color: %1; }\n"
                          "QToolButton:hover { background: %2; }\n")
               .arg(hex(s.onSurfaceVariant), rgba(s.onSurface, 0.08));
    // Lower buttons: half their height (see ButtonRadiusFollower). Before the chips and the round
    // button, whose own radius wins.
    for (int radius = 1; radius < kButtonRadius; ++radius)
        css += QStringLiteral(
                   "QPushButton[buttonRadius=\"%1\"], QToolButton[buttonRadius=\"%1\"] { border-radius: %1px; }\n")
                   .arg(radius);
    // Focus reached from the keyboard: a ring in the primary colour, its width taken from the
    // padding so nothing moves.
    css += QStringLiteral(
               "QPushButton[keyboardFocus=\"true\"] { border: 2px solid %1; padding: 8px 22px; outline: none; }\n"
               "QToolButton[keyboardFocus=\"true\"] { border: 2px solid %1; padding: 6px; }\n"
               "QCheckBox[keyboardFocus=\"true\"], QRadioButton[keyboardFocus=\"true\"] {"
               " border: 2px solid %1; border-radius: 4px; }\n"
               "QPushButton[variant=\"filled\"][keyboardFocus=\"true\"] { border-color: %2; }\n")
               .arg(hex(s.primary), hex(s.onSurface));
    // The round floating action button, 56 pixels: the app's blue in both themes, no ring.
    css += QStringLiteral("QToolButton[variant=\"fab\"] { background: %1; border: none; border-radius: 28px; }\n")
               .arg(hex(AppColors::seed));
    // Destructive actions (delete, remove): filled in the fixed red, the same when hovered.
    css += QStringLiteral("QPushButton[variant=\"destructive\"], QPushButton[variant=\"destructive\"]:hover,"
                          " QPushButton[variant=\"destructive\"]:disabled { background: %1; color: white; }\n")
               .arg(hex(AppColors::failure));
    css += QStringLiteral(
               "QPushButton[variant=\"destructiveOutlined\"] { color: %1; border: 1px solid %1; }\n"
               "QPushButton[variant=\"accent\"], QPushButton[variant=\"accent\"]:hover,"
               " QPushButton[variant=\"accent\"]:disabled { background: %2; color: white; padding: 16px 24px; }\n"
               "QPushButton[variant=\"accent\"][keyboardFocus=\"true\"] { padding: 14px 22px; }\n")
               .arg(hex(AppColors::failure), hex(AppColors::seed));
    // Red text that stays red, faded, while disabled (a dialog's "Report" before a reason is chosen).
    css += QStringLiteral("QPushButton[variant=\"destructiveText\"] { color: %1; }\n"
                          "QPushButton[variant=\"destructiveText\"]:disabled { color: %2; }\n")
               .arg(hex(AppColors::failure), rgba(AppColors::failure, 0.38));
    // A positive action filled in the fixed green, the same when hovered.
    css += QStringLiteral("QPushButton[variant=\"success\"], QPushButton[variant=\"success\"]:hover,"
                          " QPushButton[variant=\"success\"]:disabled { background: %1; color: white; }\n")
               .arg(hex(AppColors::success));
    // Filter chips: a small pill; the focus ring takes its width from the padding.
    css += QStringLiteral("QPushButton[chip=\"true\"] { padding: 4px 12px; border-radius: 8px; }\n"
                          "QPushButton[chip=\"true\"][keyboardFocus=\"true\"] { padding: 2px 10px; }\n");
    css += QStringLiteral("QTabBar[tabLook=\"underline\"]::tab { padding: 10px 8px; color: %1; border: none;"
                          " border-bottom: 1px solid %2; background: transparent; font-weight: 500; }\n"
                          "QTabBar[tabLook=\"underline\"]::tab:selected { color: %3; border-bottom: 3px solid %3; }\n")
               .arg(hex(s.onSurfaceVariant), hex(s.outlineVariant), hex(s.primary));
    return css;
}

// Text fields: outlined with corner radius 4; the focused border is primary and thicker.
QString fieldSheet(const ColorScheme& s)
{
    QString css;
    css += QStringLiteral(
               "QLineEdit, QTextEdit, QPlainTextEdit { background: transparent; color: %1;"
               " border: 1px solid %2; border-radius: 4px; padding: 14px 12px; selection-background-color: %3;"
               " selection-color: %4; }\n"
               "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid %3; padding: 13px 11px; }\n"
               "QLineEdit[error=\"true\"] { border: 1px solid %5; }\n")
               .arg(hex(s.onSurface), hex(s.outline), hex(s.primary), hex(s.onPrimary), hex(s.error));
    return css;
}

// Progress bars, scroll areas, lists and the calendar's navigation bar.
QString containerSheet(const ColorScheme& s)
{
    QString css;
    css += QStringLiteral("QProgressBar { border: none; background: %1; height: 4px; border-radius: 2px; }\n"
                          "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
               .arg(hex(s.surfaceVariant), hex(s.primary));
    css += QStringLiteral("QScrollArea { border: none; background: transparent; }\n"
                          "QScrollBar:vertical { width: 8px; background: transparent; }\n"
                          "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 24px; }\n"
                          "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n")
               .arg(rgba(s.onSurface, 0.3));
    css += QStringLiteral("QListView { border: none; background: transparent; }\n");
    // The menu title the bar is on, also while the bar holds the keyboard with no menu open
    // (Alt alone, or Escape out of a menu), where the base style draws nothing.
    css += QStringLiteral("QMenuBar::item:selected { background: %1; color: %2; }\n")
               .arg(hex(s.primary), hex(s.onPrimary));
    // The calendar's month and year sit on a primary bar: they take its "on" colour.
    css += QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }\n"
                          "QCalendarWidget QToolButton { color: %2; border-radius: 4px; padding: 4px 8px; }\n"
                          "QCalendarWidget QToolButton[buttonRadius] { border-radius: 4px; }\n"
                          "QCalendarWidget QToolButton:hover { background: %3; }\n")
               .arg(hex(s.primary), hex(s.onPrimary), rgba(s.onPrimary, 0.12));
    return css;
}

}  // namespace

QString styleSheetFor(const ColorScheme& s, const QColor& scaffold)
{
    QString css;
    css += QStringLiteral("QWidget#pageSurface { background: %1; }\n").arg(hex(scaffold));
    css += buttonSheet(s);
    css += surfaceSheet(s);
    css += fieldSheet(s);
    css += QStringLiteral("QLabel[textRole=\"error\"] { color: %1; font-size: 12px; }\n"
                          "QLabel[textRole=\"secondary\"] { color: %2; }\n")
               .arg(hex(s.error), hex(s.onSurfaceVariant));
    css += textRoleSheet();
    css += colorRoleSheet(s);
    css += containerSheet(s);
    return css;
}

const ColorScheme& AppTheme::lightScheme()
{
    static const ColorScheme scheme = [] {
        ColorScheme s = ColorScheme::fromSeed(AppColors::seed, false);
        s.surface = Qt::white;  // the light theme's surfaces are plain white
        return s;
    }();
    return scheme;
}

const ColorScheme& AppTheme::darkScheme()
{
    static const ColorScheme scheme = ColorScheme::fromSeed(AppColors::seed, true);
    return scheme;
}

ThemeData AppTheme::build(const ColorScheme& scheme)
{
    ThemeData t;
    t.scheme = scheme;
    t.fontFallback = {QStringLiteral("NotoColorEmoji"), QStringLiteral("Noto Color Emoji")};
    if (scheme.dark) {
        t.pageBackground = scheme.background;
        t.appBarBackground = scheme.surface;
    } else {
        t.pageBackground = Qt::white;
        t.appBarBackground = Qt::white;
    }
    t.appBarForeground = scheme.onSurface;
    t.palette = paletteFor(scheme, t.pageBackground);
    t.styleSheet = styleSheetFor(scheme, t.pageBackground);
    return t;
}

ThemeData AppTheme::light()
{
    return build(lightScheme());
}

ThemeData AppTheme::dark()
{
    return build(darkScheme());
}

bool AppTheme::systemPrefersDark()
{
    // Qt 6.4 has no colour-scheme hint: the platform's own window colour tells.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

void AppTheme::apply(QApplication& app, const ThemeData& theme)
{
    QApplication::setPalette(theme.palette);
    app.setStyleSheet(theme.styleSheet);
    // Re-polishing for the new sheet puts back the palette each widget had when first polished, undoing
    // colours pages set on their children when they heard of the new palette a moment ago: tell them
    // again, now that the sheet is in place.
    // Guarded: a page may rebuild (delete) children while it recolours.
    QList<QPointer<QWidget>> widgets;
    for (QWidget* widget : QApplication::allWidgets())
        widgets.append(widget);
    for (const QPointer<QWidget>& widget : std::as_const(widgets)) {
        if (!widget)
            continue;
        QEvent changed(QEvent::PaletteChange);
        QCoreApplication::sendEvent(widget, &changed);
    }
    installKeyboardFocusMark(app);
    installButtonRadiusFollower(app);
    QFont font = QApplication::font();
    // The family actually drawn: a generic alias ("Sans Serif") would not match as a family
    // name, leaving the emoji font first in line for every glyph it has (spaces included).
    QStringList families{QFontInfo(font).family()};
    families << theme.fontFallback;
    font.setFamilies(families);
    QApplication::setFont(font);
}

namespace {
// One filter of each kind for the application, however often a theme is applied.
template <typename Filter>
void installOnce(QApplication& app)
{
    static QPointer<QObject> installed;
    if (installed)
        return;
    installed = new Filter(&app);
    app.installEventFilter(installed);
}
}  // namespace

void AppTheme::installKeyboardFocusMark(QApplication& app)
{
    installOnce<KeyboardFocusMark>(app);
}

void AppTheme::installButtonRadiusFollower(QApplication& app)
{
    installOnce<ButtonRadiusFollower>(app);
}

bool AppTheme::hasKeyboardFocus(const QWidget* widget)
{
    return widget->hasFocus() && widget->property(kKeyboardFocus).toBool();
}

void AppTheme::showFocusRing(QWidget* widget)
{
    if (!widget->hasFocus() || widget->property(kKeyboardFocus).toBool())
        return;
    widget->setProperty(kKeyboardFocus, true);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void AppTheme::applyTo(QWidget* widget, const ThemeData& theme)
{
    widget->setPalette(theme.palette);
    widget->setAutoFillBackground(true);
    widget->setStyleSheet(theme.styleSheet);
}

}  // namespace zelmo
