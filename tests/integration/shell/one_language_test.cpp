// One language on screen: the application signed in as alice against the stand-in server, its
// main pages walked in English, German, Arabic and Japanese (no Cyrillic letter anywhere a person
// can read it) and in Russian (the Russian texts are there), opened fresh and switched live.
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/locale/locale_service.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/page_stack.h"
#include "texts/l10n/app_localizations.h"
#include "integration/net/api_fixture.h"
#include "presentation/my_app.h"
#include "presentation/widgets/busy_spinner.h"
#include "support/app_options.h"
#include "support/app_services.h"
#include "support/await_task.h"
#include "support/event_loop.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace zelmo;
using test::drainEvents;
using test::waitUntil;

namespace {

// The walk visits these in order within one application instance. The Russian case expects at
// least one Cyrillic text on each route, so a route added here must have a page that shows one.
// Chat ids 1 and 3 have to exist in the seed.
const char* const kRoutes[] = {
    "/chats",
    "/chats/1",
    "/chats/1/info",
    "/chats/3",
    "/profile",
    "/profile/reputation",
    "/profile/security",
    "/profile/blocked",
    "/wallet",
    "/profile/account",
    "/profile/notifications",
    "/notifications",
    "/map",
};

// Tests one UTF-16 unit at a time, which is enough because the range lies below the surrogates. It
// spans the Cyrillic block and its supplement: "Б" is 0x0411 and counts, "ä" is 0x00E4 and does
// not. An empty text gives false.
bool hasCyrillic(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x052F)
            return true;
    }
    return false;
}

// Every text a person can read in the window: visible texts, placeholders, tooltips, window
// titles and the rows of the item views, each tagged with where it stands.
QStringList readableTexts(QWidget* window)
{
    QStringList out;
    // Empty texts are left out. The four-argument form of arg() fills the places in one pass, so a
    // "%1" inside a widget's own text is not expanded again.
    const auto add = [&out](const QWidget* w, const QString& what, const QString& text) {
        if (!text.isEmpty())
            out << QStringLiteral("%1 %2 [%3]: %4")
                       .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), what, text);
    };
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren() returns descendants at any depth but not the window itself, whose title would
    // otherwise be missed.
    widgets.prepend(window);
    for (QWidget* w : std::as_const(widgets)) {
        // Pages kept alive but hidden behind the current one still are children of the window.
        // Without this check their texts would be reported against the wrong route.
        if (w != window && !w->isVisibleTo(window))
            continue;
        add(w, QStringLiteral("tooltip"), w->toolTip());
        add(w, QStringLiteral("title"), w->windowTitle());
        add(w, QStringLiteral("accessible"), w->accessibleName());
        // The first matching class decides which texts are read. QTextEdit and QPlainTextEdit need
        // a branch each, since neither derives from the other.
        if (auto* label = qobject_cast<QLabel*>(w))
            add(w, QStringLiteral("text"), label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            add(w, QStringLiteral("text"), button->text());
        else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            add(w, QStringLiteral("text"), line->text());
            add(w, QStringLiteral("placeholder"), line->placeholderText());
        } else if (auto* edit = qobject_cast<QTextEdit*>(w)) {
            add(w, QStringLiteral("text"), edit->toPlainText());
            add(w, QStringLiteral("placeholder"), edit->placeholderText());
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            add(w, QStringLiteral("text"), plain->toPlainText());
            add(w, QStringLiteral("placeholder"), plain->placeholderText());
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            // Reads column 0 of the rows directly under the view's root, including rows scrolled
            // out of sight. Nested rows and further columns are not read.
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, view->rootIndex());
                add(w, QStringLiteral("row"), model->data(index, Qt::DisplayRole).toString());
                add(w, QStringLiteral("row tooltip"), model->data(index, Qt::ToolTipRole).toString());
            }
        }
    }
    return out;
}

class OneLanguageTest : public test::ApiAgainstDevServer {
protected:
    void SetUp() override
    {
        ApiAgainstDevServer::SetUp();
        // English is loaded before the services and the window exist, so each case starts from the
        // same language.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        test::startAppServices();
        signIn();
        app = std::make_unique<MyApp>(std::nullopt, test::appOptionsOver(router));
        app->resize(1280, 860);
        app->show();
        // A fatal failure here makes the framework skip the test body, while TearDown still runs.
        ASSERT_TRUE(waitUntil([&] { return router.top().pageId == Pages::chatsList; }, 10000));
    }
    void TearDown() override
    {
        // The window goes first, while the services and router it was built on still exist, and
        // the drained events let its pending work finish. The locale service is one instance for
        // the whole process, so English is put back and the service reset for the next test.
        app.reset();
        drainEvents();
        test::stopAppServices();
        switchTo(QStringLiteral("en"));
        LocaleService::instance().resetForTests();
    }

    static void switchTo(const QString& code)
    {
        test::awaitTask(LocaleService::instance().setLocale(code));
        drainEvents();
    }

    // Opens the route and lets its page load (a spinner that stays is the page's own affair).
    void open(const char* route)
    {
        router.go(QString::fromLatin1(route));
        // The result is ignored on purpose: a page whose spinner never leaves costs five seconds
        // and is then read as it stands. Checking the location first keeps the previous page from
        // passing as loaded.
        waitUntil(
            [&] {
                if (router.location() != QString::fromLatin1(route))
                    return false;
                for (const BusySpinner* spinner : app->findChildren<BusySpinner*>()) {
                    if (spinner->isVisibleTo(app.get()))
                        return false;
                }
                return true;
            },
            5000);
        drainEvents();
    }

    // The readable texts holding a Cyrillic letter, one a line.
    std::string russianOnScreen() const
    {
        QStringList found;
        for (const QString& text : readableTexts(app.get())) {
            if (hasCyrillic(text))
                found << text;
        }
        // An empty result means no Cyrillic was found. Otherwise a failed comparison prints each
        // offending text with its widget and kind.
        return found.join(u'\n').toStdString();
    }

    void expectNoRussianOnAnyPage(const char* code)
    {
        // The language is set once, before the walk, so the pages are opened in it. The
        // expectation is not fatal, so one run reports all the failing routes.
        switchTo(QString::fromLatin1(code));
        for (const char* route : kRoutes) {
            open(route);
            EXPECT_EQ(russianOnScreen(), "") << code << " " << route;
        }
    }

    // Declared before the application so that it is destroyed after it. The start location is the
    // page SetUp waits for.
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    std::unique_ptr<MyApp> app;
};

}  // namespace

// One language a case, so that the languages run side by side.
TEST_F(OneLanguageTest, EnglishPagesShowNoRussian)
{
    expectNoRussianOnAnyPage("en");
}

TEST_F(OneLanguageTest, GermanPagesShowNoRussian)
{
    expectNoRussianOnAnyPage("de");
}

TEST_F(OneLanguageTest, ArabicPagesShowNoRussian)
{
    expectNoRussianOnAnyPage("ar");
}

TEST_F(OneLanguageTest, JapanesePagesShowNoRussian)
{
    expectNoRussianOnAnyPage("ja");
}

TEST_F(OneLanguageTest, RussianPagesShowTheRussianTexts)
{
    switchTo(QStringLiteral("ru"));
    std::string all;
    for (const char* route : kRoutes) {
        open(route);
        const std::string found = russianOnScreen();
        // Also backs the other languages' cases: a route that showed nothing in Russian would pass
        // there without proving anything.
        EXPECT_NE(found, "") << "ru " << route;
        all += found + '\n';
    }
    // Searched in the texts of all routes together, so it does not matter which page shows a given
    // one.
    for (const char* text :
         {"Безопасность", "Заблокированные", "Приватные чаты", "Репутация", "Динамика репутации", "Настройки аккаунта"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
}

TEST_F(OneLanguageTest, SwitchingLanguageRetranslatesTheOpenPages)
{
    for (const char* route : kRoutes) {
        switchTo(QStringLiteral("ru"));
        open(route);
        // Stops unless Russian is really on screen, because the checks below would otherwise pass
        // on a page with nothing to translate.
        ASSERT_NE(russianOnScreen(), "") << route;
        // The page is not opened again between the switches, so its existing widgets have to
        // change their texts themselves. German is reached from English, not straight from
        // Russian.
        for (const char* code : {"en", "de"}) {
            switchTo(QString::fromLatin1(code));
            EXPECT_EQ(russianOnScreen(), "") << "ru -> " << code << " " << route;
        }
    }
}
