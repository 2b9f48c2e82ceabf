#include "core/theme/app_theme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "presentation/widgets/divider.h"

#include "support/event_loop.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

double contrast(const QColor& a, const QColor& b)
{
    auto lum = [](const QColor& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = lum(a), lb = lum(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST(AppTheme, LightAndDarkFollowTheSeed)
{
    const ThemeData light = AppTheme::light();
    const ThemeData dark = AppTheme::dark();
    EXPECT_FALSE(light.isDark());
    EXPECT_TRUE(dark.isDark());
    EXPECT_EQ(light.scheme.surface, QColor(Qt::white));
    EXPECT_EQ(light.pageBackground, QColor(Qt::white));
    EXPECT_EQ(light.appBarBackground, QColor(Qt::white));
    EXPECT_EQ(dark.appBarBackground, dark.scheme.surface);
    EXPECT_EQ(light.appBarElevation, 0);
    EXPECT_EQ(light.appBarScrolledUnderElevation, 1);
    // The primary colour keeps the seed's blue hue.
    EXPECT_NEAR(light.scheme.primary.hsvHue(), AppColors::seed.hsvHue(), 12);
    EXPECT_NEAR(dark.scheme.primary.hsvHue(), AppColors::seed.hsvHue(), 12);
    EXPECT_LT(dark.scheme.background.lightness(), 50);
    EXPECT_EQ(light.fontFallback.first(), QStringLiteral("NotoColorEmoji"));
    // Text roles stay readable on their backgrounds in both themes.
    for (const ThemeData* t : {&light, &dark}) {
        const ColorScheme& s = t->scheme;
        EXPECT_GE(contrast(s.primary, s.onPrimary), 4.5);
        EXPECT_GE(contrast(s.surface, s.onSurface), 7.0);
        EXPECT_GE(contrast(s.primaryContainer, s.onPrimaryContainer), 7.0);
        EXPECT_GE(contrast(s.error, s.onError), 4.5);
        EXPECT_FALSE(t->styleSheet.isEmpty());
    }
}

TEST(MaterialIcons, DocumentedCodePointsDrawFromTheInstalledFont)
{
    ASSERT_TRUE(MaterialIcons::ensureLoaded());
    EXPECT_EQ(MaterialIcons::name(MaterialIcons::add), QStringLiteral("add"));
    EXPECT_EQ(MaterialIcons::name(0xE0E1), QStringLiteral("block"));
    EXPECT_EQ(MaterialIcons::name(0xF1AE), QStringLiteral("map"));
    EXPECT_TRUE(MaterialIcons::name(0xE001).isEmpty());
    EXPECT_TRUE(MaterialIcons::glyph(0xE001).isEmpty());

    for (uint cp : {MaterialIcons::add, MaterialIcons::close, MaterialIcons::person, MaterialIcons::lock,
                    MaterialIcons::email, MaterialIcons::lockOutline, MaterialIcons::errorOutline}) {
        QFontMetrics fm(MaterialIcons::font(24));
        EXPECT_TRUE(fm.inFontUcs4(MaterialIcons::glyph(cp).toUcs4().value(0))) << std::hex << cp;
        const QImage img = MaterialIcons::pixmap(cp, 24, Qt::black).toImage();
        int inked = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(inked, 10) << std::hex << cp;
    }
}

// Horizontal centre of the drawn ink.
double inkCentreX(const QImage& img)
{
    double sum = 0, weight = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            sum += (x + 0.5) * a;
            weight += a;
        }
    return weight > 0 ? sum / weight : -1;
}

TEST(MaterialIcons, DirectionalIconsMirrorInRightToLeft)
{
    // The back arrow's head sits left in left-to-right layouts and right when mirrored.
    const QImage ltr = MaterialIcons::pixmap(MaterialIcons::arrowBack, 48, Qt::black, false).toImage();
    const QImage rtl = MaterialIcons::pixmap(MaterialIcons::arrowBack, 48, Qt::black, true).toImage();
    EXPECT_NEAR(inkCentreX(ltr), 48 - inkCentreX(rtl), 1.0);
    EXPECT_NE(ltr, rtl);
    // Icons without a direction are never mirrored.
    EXPECT_EQ(MaterialIcons::pixmap(MaterialIcons::close, 48, Qt::black, true).toImage(),
              MaterialIcons::pixmap(MaterialIcons::close, 48, Qt::black, false).toImage());
}

TEST(KeyboardFocusMark, TabShowsFocusAClickDoesNot)
{
    AppTheme::installKeyboardFocusMark(*qApp);
    QWidget window;
    AppTheme::applyTo(&window, AppTheme::light());
    auto* column = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Send"), &window);
    column->addWidget(first);
    column->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::MouseFocusReason);
    test::drainEvents();

    QTest::keyClick(first, Qt::Key_Tab);
    test::drainEvents();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_TRUE(AppTheme::hasKeyboardFocus(button));
    const QSize marked = button->sizeHint();

    QTest::mouseClick(first, Qt::LeftButton);
    button->setFocus(Qt::MouseFocusReason);
    test::drainEvents();
    EXPECT_FALSE(AppTheme::hasKeyboardFocus(button)) << "a click gives focus without the ring";
    EXPECT_EQ(button->sizeHint(), marked) << "the ring takes no room";

    // A focused control that is hidden hands the focus on "by tab"; no key was pressed, no ring.
    auto* passing = new QLineEdit(&window);
    column->addWidget(passing);
    passing->show();
    QTest::mouseClick(passing, Qt::LeftButton);
    passing->setFocus(Qt::MouseFocusReason);
    test::drainEvents();
    passing->hide();
    test::drainEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(AppTheme::hasKeyboardFocus(QApplication::focusWidget()));
    // Enter closes what had focus (a sign-in form going away): Qt hands focus on as if by Tab,
    // but nobody tabbed.
    first->setFocus(Qt::MouseFocusReason);
    test::drainEvents();
    QTest::keyClick(first, Qt::Key_Return);
    first->hide();
    test::drainEvents();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_FALSE(AppTheme::hasKeyboardFocus(button));
}

TEST(ThemeRoles, SurfacesAndTheDestructiveButtonDrawTheirBoxInBothThemes)
{
    const QPalette palette = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        struct Box {
            Theme::Surface surface;
            QColor fill;
        };
        const Box boxes[] = {{Theme::Surface::card, theme.scheme.surface},
                             {Theme::Surface::outlinedCard, theme.palette.color(QPalette::Base)},
                             {Theme::Surface::tonalCard, theme.scheme.primaryContainer},
                             {Theme::Surface::accentCard, AppColors::seed},
                             {Theme::Surface::handle, AppColors::greyLight},
                             {Theme::Surface::borderedCard, theme.scheme.surface}};
        std::vector<QWidget*> widgets;
        for (const Box& box : boxes) {
            auto* w = new QWidget(&page);  // a plain QWidget: the helper makes it draw its sheet
            w->setFixedSize(60, 30);
            Theme::setSurface(w, box.surface);
            column->addWidget(w);
            widgets.push_back(w);
        }
        auto* remove = new QPushButton(&page);
        remove->setFixedSize(80, 40);
        column->addWidget(remove);
        auto* signIn = new QPushButton(&page);
        signIn->setFixedSize(80, 40);
        Theme::setVariant(signIn, Theme::ButtonVariant::accent);
        column->addWidget(signIn);
        auto* removeAll = new QPushButton(QStringLiteral("Delete all"), &page);
        Theme::setVariant(removeAll, Theme::ButtonVariant::destructiveOutlined);
        column->addWidget(removeAll);
        auto* getQr = new QPushButton(&page);
        getQr->setFixedSize(80, 40);
        Theme::setVariant(getQr, Theme::ButtonVariant::success);
        column->addWidget(getQr);
        auto* report = new QPushButton(QStringLiteral("Report"), &page);
        Theme::setVariant(report, Theme::ButtonVariant::destructiveText);
        report->setEnabled(false);
        column->addWidget(report);
        auto* line = new Divider(Qt::Horizontal, &page);
        column->addWidget(line);
        page.show();
        test::drainEvents();
        Theme::setVariant(remove, Theme::ButtonVariant::destructive);  // set while shown: repolished

        for (size_t i = 0; i < widgets.size(); ++i)
            EXPECT_EQ(widgets[i]->grab().toImage().pixelColor(30, 15).name(), boxes[i].fill.name()) << i;
        EXPECT_EQ(remove->grab().toImage().pixelColor(40, 20).name(), AppColors::failure.name());
        EXPECT_EQ(remove->palette().color(QPalette::ButtonText).name(), QColor(Qt::white).name());
        // The sign-in forms' main action is the app's blue in both themes.
        EXPECT_EQ(signIn->grab().toImage().pixelColor(40, 20).name(), AppColors::seed.name());
        EXPECT_EQ(removeAll->palette().color(QPalette::ButtonText).name(), AppColors::failure.name());
        EXPECT_EQ(getQr->grab().toImage().pixelColor(40, 20).name(), AppColors::success.name());
        // A disabled red text button stays red, faded, rather than turning grey.
        const QColor reportText = report->palette().color(QPalette::Disabled, QPalette::ButtonText);
        EXPECT_EQ(reportText.rgb(), AppColors::failure.rgb());
        EXPECT_LT(reportText.alpha(), 255);
        EXPECT_EQ(line->grab().toImage().pixelColor(line->width() / 2, 0).name(), theme.scheme.outlineVariant.name());
    }
    QApplication::setPalette(palette);
    qApp->setStyleSheet(sheet);
}

TEST(ThemeRoles, RolesStyleThroughTheThemeSheetAndFollowItsScheme)
{
    // Installed as the application installs it: widgets read the theme from the application.
    const QPalette palette = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        QApplication::setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* title = new QLabel(QStringLiteral("Title"), &page);
        auto* hint = new QLabel(QStringLiteral("Hint"), &page);
        auto* warning = new QLabel(QStringLiteral("Failed"), &page);
        auto* save = new QPushButton(QStringLiteral("Save"), &page);
        for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(hint), static_cast<QWidget*>(warning),
                           static_cast<QWidget*>(save)})
            column->addWidget(w);
        Theme::setTextRole(title, Theme::TextRole::headline);
        Theme::setTextRole(hint, Theme::TextRole::hint);
        Theme::setTextRole(warning, Theme::TextRole::bodySmall);
        Theme::setColorRole(warning, Theme::ColorRole::failure);
        page.show();
        test::drainEvents();

        EXPECT_EQ(title->font().pixelSize(), FontSize::headlineLarge);
        EXPECT_TRUE(title->font().bold());
        EXPECT_EQ(hint->font().pixelSize(), FontSize::small);
        EXPECT_EQ(hint->palette().color(QPalette::WindowText).name(), AppColors::grey.name());
        EXPECT_EQ(warning->palette().color(QPalette::WindowText).name(), AppColors::failure.name());
        EXPECT_EQ(&schemeFor(&page), &schemeFor(title));
        EXPECT_EQ(schemeFor(&page).dark, theme.isDark());
        EXPECT_EQ(Theme::colorOf(title, Theme::ColorRole::primary), theme.scheme.primary);

        // A role changed on a widget already shown is drawn at once.
        Theme::setColorRole(hint, Theme::ColorRole::onSurfaceVariant);
        EXPECT_EQ(hint->palette().color(QPalette::WindowText).name(), theme.scheme.onSurfaceVariant.name());
        const QColor textBefore = save->palette().color(QPalette::ButtonText);
        Theme::setVariant(save, Theme::ButtonVariant::filled);
        EXPECT_EQ(save->palette().color(QPalette::ButtonText).name(), theme.scheme.onPrimary.name());
        EXPECT_NE(save->palette().color(QPalette::ButtonText).name(), textBefore.name());
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
}

TEST(MaterialIcons, NamedIconsAndGlyphOnlyIconsResolve)
{
    ASSERT_TRUE(MaterialIcons::ensureLoaded());
    // Two code points of one icon draw the same glyph; the name takes the first.
    EXPECT_EQ(MaterialIcons::glyph(MaterialIcons::map), MaterialIcons::glyph(0xF1AE));
    EXPECT_EQ(MaterialIcons::glyph(MaterialIcons::place), MaterialIcons::glyph(0xF2AC));
    for (uint cp :
         {MaterialIcons::infoOutline, MaterialIcons::emojiEvents, MaterialIcons::logout, MaterialIcons::devices,
          MaterialIcons::android, MaterialIcons::deleteIcon, MaterialIcons::gpsFixed}) {
        const QString glyph = MaterialIcons::glyph(cp);
        ASSERT_FALSE(glyph.isEmpty()) << std::hex << cp;
        EXPECT_TRUE(QFontMetrics(MaterialIcons::font(24)).inFontUcs4(glyph.toUcs4().value(0))) << std::hex << cp;
    }
}

namespace {
// A page that colours its title from the scheme whenever it hears of a new palette.
class RecolouringPage : public QWidget {
public:
    RecolouringPage()
    {
        auto* column = new QVBoxLayout(this);
        title = new QLabel(QStringLiteral("Title"), this);
        column->addWidget(title);
        recolour();
    }
    QLabel* title;

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            recolour();
        QWidget::changeEvent(event);
    }

private:
    void recolour()
    {
        QPalette p = title->palette();
        p.setColor(QPalette::WindowText, schemeFor(this).primary);
        title->setPalette(p);
    }
};
}  // namespace

// Applying a theme re-polishes every widget, which puts back the palette a widget had when first
// polished; colours a page sets in answer to the new palette must still be there afterwards.
TEST(ThemeRoles, ColoursAPageSetsForANewThemeSurviveTheThemeSheet)
{
    const QPalette palette = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    AppTheme::apply(*qApp, AppTheme::light());
    RecolouringPage page;
    page.show();
    test::drainEvents();
    ASSERT_EQ(page.title->palette().color(QPalette::WindowText), AppTheme::light().scheme.primary);
    for (const ThemeData& theme : {AppTheme::dark(), AppTheme::light()}) {
        AppTheme::apply(*qApp, theme);
        test::drainEvents();
        EXPECT_EQ(page.title->palette().color(QPalette::WindowText).name(), theme.scheme.primary.name());
    }
    qApp->setStyleSheet(sheet);
    QApplication::setPalette(palette);
}

// Buttons lower than 40 px keep their rounded ends: a style sheet radius over half the height is
// dropped by the style (square corners), so the radius follows each button's height.
TEST(AppTheme, ButtonsUnderFortyPixelsKeepTheirRoundedCorners)
{
    const QPalette palette = QApplication::palette();
    const QString sheet = qApp->styleSheet();
    const ThemeData theme = AppTheme::light();
    AppTheme::apply(*qApp, theme);
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    std::vector<QAbstractButton*> buttons;
    for (const int height : {32, 36, 48}) {
        auto* button = new QPushButton(&page);
        button->setFixedSize(120, height);
        Theme::setVariant(button, Theme::ButtonVariant::filled);
        column->addWidget(button);
        buttons.push_back(button);
    }
    auto* grown = new QPushButton(&page);  // 32 px at first, then 44: the radius follows
    grown->setFixedSize(120, 32);
    Theme::setVariant(grown, Theme::ButtonVariant::filled);
    column->addWidget(grown);
    page.show();
    test::drainEvents();
    grown->setFixedSize(120, 44);
    test::drainEvents();
    buttons.push_back(grown);

    const QColor fill = theme.scheme.primary;
    for (QAbstractButton* button : buttons) {
        // Taken from the page: a button's own picture starts filled with its background colour.
        const QImage img = page.grab(button->geometry()).toImage();
        const int h = img.height();
        SCOPED_TRACE(h);
        EXPECT_EQ(img.pixelColor(img.width() / 2, h / 2).name(), fill.name()) << "the button is drawn";
        for (const QPoint corner :
             {QPoint(1, 1), QPoint(img.width() - 2, 1), QPoint(1, h - 2), QPoint(img.width() - 2, h - 2)})
            EXPECT_NE(img.pixelColor(corner).name(), fill.name())
                << "a rounded corner at " << corner.x() << "," << corner.y();
        EXPECT_EQ(img.pixelColor(std::min(h / 2, 20), 2).name(), fill.name()) << "the straight top edge";
    }
    QApplication::setPalette(palette);
    qApp->setStyleSheet(sheet);
}

namespace {

// How many glyphs the text becomes in the font, over every face it falls back to.
int glyphCount(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats = {})
{
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int n = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        n += int(run.glyphIndexes().size());
    return n;
}

}  // namespace

// Emoji sequences with a presentation selector inside (keycaps, the rainbow flag) stay one glyph,
// whether drawn on their own or inside running text.
TEST(EmojiFont, SequencesWithAPresentationSelectorStayOneGlyph)
{
    AppTheme::apply(*qApp, AppTheme::light());
    const QFont base = QApplication::font();
    const QString keycap = QStringLiteral("3\uFE0F\u20E3");
    for (const QString& emoji : {keycap, QStringLiteral("#\uFE0F\u20E3"), QStringLiteral("🏳\uFE0F\u200D🌈"),
                                 QStringLiteral("☕"), QStringLiteral("👍🏽")}) {
        EXPECT_EQ(glyphCount(emoji, emojiFontFor(base, 40, emoji)), 1) << emoji.toStdString();
        const QString sentence = QStringLiteral("Pick ") + emoji + QStringLiteral(" now");
        QFont text = base;
        text.setPixelSize(14);
        EXPECT_EQ(glyphCount(sentence, text, emojiFormats(sentence, text)),
                  glyphCount(QStringLiteral("Pick X now"), text))
            << emoji.toStdString();
    }
    // A text that is not only emoji keeps the faces it falls back to.
    EXPECT_FALSE(emojiFontFor(base, 40, QStringLiteral("Ж")).styleStrategy() & QFont::NoFontMerging);
}

// An emoji after text of any script is laid out in the colour face. (Where the desktop's fonts
// gave the text's own script an outline or a box for it, the offscreen fonts do not: this holds
// the layout's faces, the screenshots hold what the desktop draws.)
TEST(EmojiFont, AnEmojiAfterTextOfAnyScriptIsDrawnInTheColourFace)
{
    AppTheme::apply(*qApp, AppTheme::light());
    QFont text = QApplication::font();
    text.setPixelSize(14);
    const QString coin = QStringLiteral("🌕");
    for (const QString& before : {QStringLiteral("Reward"), QStringLiteral("इनाम"), QStringLiteral("جائزة"),
                                  QStringLiteral("Награда"), QStringLiteral("פרס")}) {
        const QString sentence = before + QStringLiteral(" 10 ") + coin;
        QTextLayout layout(sentence, text);
        layout.setFormats(emojiFormats(sentence, text));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList faces;
        for (const QGlyphRun& run : layout.glyphRuns())
            faces << run.rawFont().familyName();
        EXPECT_TRUE(faces.contains(QStringLiteral("Noto Color Emoji")))
            << before.toStdString() << ": " << faces.join(u',').toStdString();
    }
}
