#include "about_panel.h"
#include "main_window.h"

#include "core/config/app_config.h"
#include "core/intl/locale_id.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "core/theme/app_theme.h"
#include "presentation/app_host_view.h"
#include "presentation/pages/auth/login_screen.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/event_loop.h"
#include "texts/l10n/app_localizations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace zelmo;

TEST(MainWindow, HostsRootViewAndRegistersPluginsBeforeTheAppStarts)
{
    PluginRegistry::instance().clear();
    bool pluginsReadyAtStart = false;
    {
        MainWindow window({QStringLiteral("zelmo")});
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelmo"));
        EXPECT_EQ(window.centralWidget(), window.hostView());
        // Never larger than the screen it opens on (the offscreen screen is smaller than the usual size).
        const QSize available = window.screen()->availableGeometry().size();
        EXPECT_LE(window.width(), available.width());
        EXPECT_LE(window.height(), available.height());
        EXPECT_FALSE(window.hostView()->isStarted()) << "the app starts later, on the event loop";
        QObject::connect(window.hostView(), &AppHostView::started,
                         [&] { pluginsReadyAtStart = PluginRegistry::instance().find<Preferences>() != nullptr; });
        window.show();
        ASSERT_TRUE(zelmo::test::waitUntil([&] { return window.hostView()->isStarted(); }));
    }
    EXPECT_TRUE(pluginsReadyAtStart);
    PluginRegistry::instance().clear();
}

// The window's own menu speaks the language of the pages under it, with texts of its own (not
// the profile's "About me").
TEST(MainWindow, TheHelpMenuReadsInTheChosenLanguage)
{
    for (const char* code : {"ar", "de", "ja", "ru", "pl"}) {
        const AppLocalizations l10n = AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        MainWindow window({QStringLiteral("zelmo")});
        const QList<QAction*> menus = window.menuBar()->actions();
        ASSERT_FALSE(menus.isEmpty());
        EXPECT_EQ(menus.first()->iconText(), l10n.helpMenu()) << code << ": the text without its mnemonic mark";
        EXPECT_NE(menus.first()->iconText(), QStringLiteral("Help")) << code;
        // An underline under a joined letter splits the Arabic word: it has no mnemonic mark.
        EXPECT_EQ(menus.first()->text().startsWith(QLatin1Char('&')), qstrcmp(code, "ar") != 0) << code;
        const QList<QAction*> items = menus.first()->menu()->actions();
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first()->text(), l10n.aboutApp()) << code;
        EXPECT_NE(items.first()->text(), l10n.aboutSection()) << code;
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    PluginRegistry::instance().clear();
}

// The menu is reached without the mouse: Alt and its first letter, or Alt alone; Enter presses a
// focused button as Space does.
TEST(MainWindow, TheHelpMenuAndButtonsAreWorkedByTheKeyboard)
{
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    MainWindow window({QStringLiteral("zelmo")});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMenu* help = window.menuBar()->actions().first()->menu();
    ASSERT_NE(help, nullptr);
    const struct {
        const char* how;
        std::function<void()> keys;
    } ways[] = {
        {"Alt+H", [&] { QTest::keyClick(&window, Qt::Key_H, Qt::AltModifier); }},
        {"Alt alone",
         [&] {
             QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
             QTest::keyRelease(&window, Qt::Key_Alt);
         }},
    };
    for (const auto& way : ways) {
        way.keys();
        ASSERT_TRUE(zelmo::test::waitUntil([&] { return help->isVisible(); })) << way.how;
        EXPECT_EQ(help->activeAction() ? help->activeAction() : help->actions().first(), help->actions().first());
        QTest::keyClick(help, Qt::Key_Escape);
        ASSERT_TRUE(zelmo::test::waitUntil([&] { return !help->isVisible(); })) << way.how;
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    }

    int clicks = 0;
    auto* button = new QPushButton(QStringLiteral("Go"), window.hostView());
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->show();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(zelmo::test::waitUntil([&] { return button->hasFocus(); }));
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 3);
    PluginRegistry::instance().clear();
}

// A menu bar that holds the keyboard shows the title it is on: after Alt alone and Escape out of
// the menu, the Help title does not look as it does while the bar is idle.
TEST(MainWindow, TheMenuBarShowsTheTitleItIsOnWhileItHoldsTheKeyboard)
{
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    MainWindow window({QStringLiteral("zelmo")});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMenuBar* bar = window.menuBar();
    QAction* help = bar->actions().first();
    const QRect title = bar->actionGeometry(help);
    const QImage idle = bar->grab(title).toImage();
    QTest::keyPress(&window, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(&window, Qt::Key_Alt);
    ASSERT_TRUE(zelmo::test::waitUntil([&] { return help->menu()->isVisible(); }));
    QTest::keyClick(help->menu(), Qt::Key_Escape);
    ASSERT_TRUE(zelmo::test::waitUntil([&] { return !help->menu()->isVisible(); }));
    ASSERT_TRUE(bar->hasFocus());
    ASSERT_EQ(bar->activeAction(), help);
    EXPECT_NE(bar->grab(title).toImage(), idle) << "the focused bar draws its title as the idle bar does";
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_EQ(bar->grab(title).toImage(), idle) << "let go, the bar is idle again";
    PluginRegistry::instance().clear();
}

// The version reads one way wherever it is shown.
TEST(AboutPanel, ShowsTheVersionAsEveryScreenDoes)
{
    AboutPanel panel;
    auto* version = panel.findChild<QLabel*>(QStringLiteral("aboutVersion"));
    ASSERT_NE(version, nullptr);
    const QString label = QStringLiteral("v") + AppConfig::version();
    EXPECT_EQ(version->text(), label);
    EXPECT_EQ(VersionFooter::label(), label);
    EXPECT_TRUE(LoginScreen::footerText(AppConfig::version()).endsWith(QStringLiteral(" · ") + label));
}

// Opened from the menu the panel takes the keyboard, and Escape closes it.
TEST(AboutPanel, OpensWithTheKeyboardAndEscapeClosesIt)
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPointer<AboutPanel> panel = AboutPanel::open(&window);
    ASSERT_TRUE(panel);
    // A dialog reads as active while its parent is: wait for the keyboard itself.
    ASSERT_TRUE(zelmo::test::waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus->window() == panel.data();
    })) << "the panel has the keyboard";
    EXPECT_EQ(panel->windowTitle(), AppLocalizations::current().aboutApp());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(zelmo::test::waitUntil([&] { return panel.isNull() || !panel->isVisible(); })) << "closed";
    delete panel.data();
}

// The panel's one button reads in the chosen language (Qt's own Close stayed English).
TEST(AboutPanel, TheCloseButtonReadsInTheChosenLanguage)
{
    struct Case {
        const char* code;
        const char* text;
    };
    for (const Case c : {Case{"de", "Schließen"}, Case{"ru", "Закрыть"}, Case{"en", "Close"}}) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(c.code)));
        AboutPanel panel;
        const QList<QPushButton*> buttons = panel.findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1) << c.code;
        EXPECT_EQ(buttons.first()->text(), QString::fromUtf8(c.text)) << c.code;
    }
}

// The description under the name reads in the chosen language too.
TEST(AboutPanel, TheDescriptionReadsInTheChosenLanguage)
{
    struct Case {
        const char* code;
        const char* line;
    };
    for (const Case c :
         {Case{"de", "Standortbasiertes Gruppenchat-Spiel."}, Case{"ar", "لعبة دردشة جماعية مرتبطة بالموقع."},
          Case{"en", "Location-based group chat game."}}) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(c.code)));
        const QString html = AboutPanel::creditsHtml();
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.line))) << c.code << ": " << html.toStdString();
        EXPECT_EQ(html.contains(QStringLiteral("Capture territory")), QLatin1String(c.code) == u"en") << c.code;
    }
}

TEST(AboutPanel, ShowsNameAndThreeCentredCreditParts)
{
    AppLocalizations::load(LocaleId(QStringLiteral("en")));  // the description below is the English one
    AboutPanel panel;
    auto* name = panel.findChild<QLabel*>(QStringLiteral("aboutName"));
    auto* credits = panel.findChild<QLabel*>(QStringLiteral("aboutCredits"));
    ASSERT_TRUE(name && credits);
    EXPECT_EQ(name->text(), QStringLiteral("Zelmo"));
    const QString html = AboutPanel::creditsHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("align=\"center\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("font-size:12pt; font-weight:600;")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("Location-based group chat game.<br>Capture territory, level up, earn Vantles.")));

    // Laid out as narrow as the label may become, the lines with the addresses stay whole and
    // only the description wraps.
    QTextDocument doc;
    doc.setDefaultFont(credits->font());
    doc.setHtml(credits->text());
    doc.setDocumentMargin(0);
    doc.setTextWidth(credits->minimumWidth() - 16);
    (void)doc.size();  // lays the document out
    ASSERT_EQ(doc.blockCount(), 3) << credits->text().toStdString();
    EXPECT_TRUE(doc.begin().text().contains(AppConfig::makerUrl()));
    EXPECT_EQ(doc.begin().layout()->lineCount(), 1);
    EXPECT_EQ(doc.begin().next().text(), AppConfig::productUrl());
    EXPECT_EQ(doc.begin().next().layout()->lineCount(), 1);
}

// Every credit line takes the palette's text colours, so the panel reads in both themes.
TEST(AboutPanel, CreditsReadInTheLightAndTheDarkTheme)
{
    const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots"));
    QDir().mkpath(dir);
    for (bool dark : {false, true}) {
        AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
        AboutPanel panel;
        panel.resize(420, 320);
        panel.show();
        zelmo::test::drainEvents();
        const QImage image = panel.grab().toImage();
        EXPECT_TRUE(image.save(dir + (dark ? QStringLiteral("/about_dark.png") : QStringLiteral("/about_light.png"))));
        auto* credits = panel.findChild<QLabel*>(QStringLiteral("aboutCredits"));
        ASSERT_NE(credits, nullptr);
        const QColor background = panel.palette().color(QPalette::Window);
        EXPECT_EQ(background.lightness() < 128, dark);
        // The address and description lines (the lower part of the credits) stand out from the
        // background as much as the palette's secondary text does.
        const QRect lower = credits->geometry().adjusted(0, credits->height() / 3, 0, 0);
        int strongest = 0;
        for (int y = lower.top(); y <= lower.bottom(); ++y)
            for (int x = lower.left(); x <= lower.right(); ++x)
                strongest =
                    std::max(strongest, std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()));
        const int secondary =
            std::abs(panel.palette().color(QPalette::PlaceholderText).lightness() - background.lightness());
        EXPECT_GE(strongest, secondary * 9 / 10) << (dark ? "dark" : "light");
        EXPECT_GT(strongest, 80) << (dark ? "dark" : "light");
    }
    AppTheme::apply(*qApp, AppTheme::light());
}
