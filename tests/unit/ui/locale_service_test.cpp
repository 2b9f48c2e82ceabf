/*
 * Checks how the app's language is chosen, restored and switched, and how the emoji font is
 * loaded. The first test covers the static lookup functions, the second drives the LocaleService
 * singleton against a FakePlatform whose stored preferences it reads back. The last one steps
 * EmojiFontLoader through a failed and a successful load. Both classes keep state for the whole
 * process, so the tests reset it themselves.
 */
#include "core/locale/locale_service.h"
#include "core/utils/emoji_font_loader.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;

TEST(LocaleService, StartLanguageAndResolutionTable)
{
    struct Case {
        std::optional<QString> saved;
        const char* system;
        const char* expected;
    };
    // A supported saved code wins over the system's, then the system's language is tried, then
    // "en". An absent value and a null string both leave the choice to the system.
    const std::vector<Case> cases{
        {QStringLiteral("xx"), "de_DE", "de"},  // unsupported saved value: the system's language
        {std::nullopt, "pt_BR", "pt"},         {std::nullopt, "ko_KR", "en"}, {QStringLiteral("fa"), "de_DE", "fa"},
        {QStringLiteral("ru"), "C", "ru"},     {std::nullopt, "C", "en"},     {QString(), "he_IL", "he"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleService::startLanguage(c.saved, QString::fromLatin1(c.system)), QString::fromLatin1(c.expected))
            << c.system;

    EXPECT_EQ(LocaleService::resolve(std::nullopt), "en");
    // The region is cut off before the lookup, so "zh_TW" matches "zh"; "ko" has no match and ends
    // at "en".
    EXPECT_EQ(LocaleService::resolve(QStringLiteral("zh_TW")), "zh");
    EXPECT_EQ(LocaleService::resolve(QStringLiteral("ko")), "en");
    EXPECT_EQ(LocaleService::supportedCodes().size(), 25);
    EXPECT_EQ(LocaleService::supportedCodes().first(), "en");
    EXPECT_EQ(LocaleService::supportedCodes().last(), "no");
    for (const char* rtl : {"ar", "fa", "he"})
        EXPECT_TRUE(LocaleService::isRightToLeft(QString::fromLatin1(rtl)));
    EXPECT_FALSE(LocaleService::isRightToLeft("en"));
}

TEST(LocaleService, InitRestoresAndSetLocaleSavesAndLaysOut)
{
    test::FakePlatform platform;
    LocaleService& locale = LocaleService::instance();
    // A fixed system locale keeps the result independent of the machine that runs the test.
    locale.setSystemLocaleProvider([] { return QStringLiteral("de_DE"); });
    platform.preferences->values[LocaleService::preferenceKey] = QStringLiteral("xx");
    test::awaitTask(locale.init());
    EXPECT_EQ(locale.current(), "de");
    EXPECT_EQ(platform.preferences->values.value(LocaleService::preferenceKey), "xx");  // nothing written at start

    // A widget learns of the change in place.
    struct Probe : QWidget {
        // Counts the LanguageChange events that reach an ordinary widget with no link to the
        // service.
        int changes = 0;
        void changeEvent(QEvent* e) override
        {
            if (e->type() == QEvent::LanguageChange)
                ++changes;
            QWidget::changeEvent(e);
        }
    } probe;
    // Attached after init, so the counts below come from setLocale alone.
    QSignalSpy spy(&locale, &LocaleService::localeChanged);
    test::awaitTask(locale.setLocale(QStringLiteral("ar")));
    EXPECT_EQ(locale.current(), "ar");
    EXPECT_EQ(platform.preferences->values.value(LocaleService::preferenceKey), "ar");
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_GE(probe.changes, 1);

    test::awaitTask(locale.setLocale(QStringLiteral("ko")));  // unsupported: nothing happens
    EXPECT_EQ(locale.current(), "ar");
    EXPECT_EQ(platform.preferences->values.value(LocaleService::preferenceKey), "ar");
    EXPECT_EQ(spy.count(), 1);

    // The layout direction belongs to the whole application, so the test goes back to a
    // left-to-right language before it resets the service.
    test::awaitTask(locale.setLocale(QStringLiteral("en")));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    locale.resetForTests();
}

TEST(EmojiFontLoader, LoadsOnceAfterTheFrameAndNeverRetriesAFailure)
{
    EmojiFontLoader::resetForTests();
    EmojiFontLoader::setFontPath(QStringLiteral("/nonexistent/NotoColorEmoji.ttf"));
    EmojiFontLoader::scheduleLoad();
    // The second request is merged with the first: one attempt is counted after the events are
    // drained.
    EmojiFontLoader::scheduleLoad();
    EXPECT_EQ(EmojiFontLoader::loadAttempts(), 0);  // not before the first frame
    drainEvents();
    EXPECT_EQ(EmojiFontLoader::loadAttempts(), 1);
    EXPECT_FALSE(EmojiFontLoader::isLoaded());
    EmojiFontLoader::scheduleLoad();
    drainEvents();
    EXPECT_EQ(EmojiFontLoader::loadAttempts(), 1);

    // The reset also forgets the failed attempt; without it the new path would not be tried.
    EmojiFontLoader::resetForTests();
    // This part needs a loadable font at exactly this path on the machine.
    EmojiFontLoader::setFontPath(QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"));
    EmojiFontLoader::scheduleLoad();
    drainEvents();
    EXPECT_TRUE(EmojiFontLoader::isLoaded());
}
