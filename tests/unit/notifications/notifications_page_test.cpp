// The notifications page over a real container and a recording repository: the texts, icons
// and targets of every type, the dates, taps, swipes and moderation choices.
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/intl/locale_id.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/material_icons.h"
#include "core/time/clock.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/pages/notifications/notification_list.h"
#include "presentation/pages/notifications/notification_rules.h"
#include "presentation/pages/notifications/notifications_page.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/recording_navigator.h"
#include "support/model_testers.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Logs each request as one line in call order, so a test can compare the whole sequence with ==.
// The methods finish without suspending, and the delete methods leave `list` alone: a row that
// disappears from the model was removed by the bloc, and a reload brings back whatever `list`
// holds at that moment.
class RecordingNotifications : public NotificationRepository {
public:
    QList<AppNotification> list;
    QStringList calls;

    QCoro::Task<QList<AppNotification>> getNotifications() override
    {
        calls << QStringLiteral("list");
        // Returning a local copy keeps the canned rows in `list`, so a second load within the same
        // test still finds them.
        QList<AppNotification> copy = list;
        co_return copy;
    }
    QCoro::Task<qint64> getUnreadCount() override
    {
        // The exact comparisons of `calls` in the tests below hold no "count" entry, so a page
        // that begins to ask for the unread count while loading or tapping will fail them.
        calls << QStringLiteral("count");
        co_return 0;
    }
    QCoro::Task<> markOneRead(qint64 id) override
    {
        calls << QStringLiteral("read %1").arg(id);
        co_return;
    }
    QCoro::Task<> markAllRead() override
    {
        calls << QStringLiteral("readAll");
        co_return;
    }
    QCoro::Task<> deleteOne(qint64 id) override
    {
        calls << QStringLiteral("delete %1").arg(id);
        co_return;
    }
    QCoro::Task<> deleteAll() override
    {
        calls << QStringLiteral("deleteAll");
        co_return;
    }
    // Writes nothing to `calls`: the page gets its report decisions through the `approveReport`
    // dependency set in open(), and these land in `approvals` instead.
    QCoro::Task<> approveReport(QString, qint64, bool) override { co_return; }
};

// Every navigation call as one line: "push chat-map chatId=7", "pane chat chatId=8", with the
// captured chat's dialog among them.
struct NavigationLog {
    // Shared with the page through its PageContext, so it is cleared in place and not replaced;
    // `wide` below refers into this same object.
    std::shared_ptr<test::RecordingNavigator> fake = std::make_shared<test::RecordingNavigator>();
    // A reference into `fake`, which must therefore be declared first. Setting `nav.wide` changes
    // the width the navigator reports, with no further call needed.
    bool& wide = fake->wide;
    // The OK callback of the latest dialog, held back until a test runs it by hand. A later dialog
    // overwrites it.
    std::function<void()> pendingOk;

    // QMap iterates in key order, so the text doesn't depend on insertion order. Path parameters
    // come before query parameters: name "chat" with path chatId=7 and query messageId=m9 gives
    // "push chat chatId=7 messageId=m9".
    static QString line(const QString& kind, const QString& name, const QMap<QString, QString>& path = {},
                        const QMap<QString, QString>& query = {})
    {
        QString out = kind + QLatin1Char(' ') + name;
        for (auto it = path.begin(); it != path.end(); ++it)
            out += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
        for (auto it = query.begin(); it != query.end(); ++it)
            out += QLatin1Char(' ') + it.key() + QLatin1Char('=') + it.value();
        return out;
    }
    // A push is recorded as a location string, so it is resolved through the real route table to
    // get its name and parameters back; this also proves that the location matches a route. A pane
    // entry already carries its state, and other kinds, such as the dialog, print their target as
    // it is.
    QStringList calls() const
    {
        QStringList out;
        for (const auto& c : fake->calls) {
            if (c.kind == QLatin1String("push")) {
                const RouteState pushed = resolveLocation(appRoutes(), c.target).state;
                out << line(QStringLiteral("push"), pushed.name, pushed.pathParameters, pushed.queryParameters);
            } else if (c.kind == QLatin1String("pushOnTop"))
                out << line(QStringLiteral("pane"), c.state.name, c.state.pathParameters, c.state.queryParameters);
            else
                out << line(c.kind, c.target);
        }
        return out;
    }
    void clear() { fake->calls.clear(); }
    // Stands in for the captured chat dialog: it logs the two names among the navigation calls, so
    // the order of dialog and navigation can be checked too. The returned function captures
    // `this`, so the log has to outlive the page that holds it.
    ConfirmAbsorbed confirm()
    {
        return [this](const QString& oldName, const QString& newName, std::function<void()> onOk) {
            fake->calls.push_back(
                {QStringLiteral("dialog"), QStringLiteral("%1 -> %2").arg(oldName, newName), {}, {}, {}, {}});
            pendingOk = std::move(onOk);
        };
    }
};

// Builds a notification through the same JSON parsing the app uses. The fields of `extra` are
// written last and so win over the defaults: passing {"created_at", ...} there would replace the
// fixed date.
AppNotification note(qint64 id, const QString& type, bool read = false, Json extra = Json::object())
{
    Json j{{"id", id}, {"type", type.toStdString()}, {"is_read", read}, {"created_at", "2026-03-05T09:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return AppNotification::fromJson(j);
}

// One set of fields rich enough for every type in the tests, so that a missing target or argument
// in a result can't be blamed on the input. The new chat has its own id, 8 against 7, which shows
// which of the two a tap opened.
const Json kTargets{{"chat_id", 7},
                    {"chat_name", "Old Town"},
                    {"point_id", 3},
                    {"point_name", "Cafe"},
                    {"actor_name", "Bob"},
                    {"message_id", "m9"},
                    {"amount", 25},
                    {"count", 4},
                    {"reputation_score", 130},
                    {"report_id", 11},
                    {"new_chat_id", 8},
                    {"new_chat_name", "Riverside"},
                    {"ban_until", "2026-03-06T10:30:00Z"}};

// Each test fills `repo->list`, calls open(), then acts on `page` and reads the logs in `repo`,
// `nav` and `approvals`. Tests of the plain text and date functions skip open() and need just the
// loaded texts.
class NotificationsPageTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingNotifications> repo = std::make_shared<RecordingNotifications>();
    // Declared before `bloc`, which is built on it, so it is destroyed after it.
    Broadcast<SocketEvent> socket;
    std::shared_ptr<NotificationBloc> bloc;
    NavigationLog nav;
    QStringList approvals;
    // Read at the time of each approval, so a test can switch it on halfway through.
    bool approvalFails = false;
    std::unique_ptr<QWidget> root;
    OverlayHost* overlay = nullptr;
    NotificationsPage* page = nullptr;
    // A QAbstractItemModelTester checks its model on each change for as long as it exists, so
    // keeping these here extends the checks over the deletes and reloads of the whole test.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;

    void SetUp() override
    {
        // Loading also sets what AppLocalizations::current() returns. The plural test loads other
        // languages, so English has to be loaded again before each test.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        bloc = std::make_shared<NotificationBloc>(std::make_shared<NotificationUsecase>(repo), socket);
    }
    void TearDown() override
    {
        // The page goes first, while the bloc it uses is still open. Draining comes last, so work
        // still queued runs while the fixture's members exist.
        root.reset();
        bloc->close();
        drainEvents();
    }

    // Fill `repo->list` before calling this: it returns once the page has left its loading state
    // and shows either rows or the empty view. The width sets the size of the widgets, while the
    // choice between push and pane follows `nav.wide`.
    void open(int width = 400)
    {
        root = std::make_unique<QWidget>();
        root->resize(width, 700);
        overlay = new OverlayHost(root.get());
        NotificationsPage::Dependencies d;
        d.bloc = bloc;
        d.confirmAbsorbed = nav.confirm();
        d.approveReport = [this](QString chatId, qint64 reportId, bool ban) -> QCoro::Task<> {
            // Logged before the possible throw, so a failed attempt shows up in `approvals` as
            // well. Chat 7 with report 11 and a ban reads "7/11 ban=true".
            approvals << QStringLiteral("%1/%2 ban=%3").arg(chatId).arg(reportId).arg(ban ? "true" : "false");
            if (approvalFails)
                throw AppException(QStringLiteral("offline"));
            co_return;
        };
        // `root` is the Qt parent of both the page and the overlay and deletes them; the raw
        // pointers in the fixture are valid until TearDown resets it.
        page = new NotificationsPage(PageContext{nav.fake}, std::move(d), root.get());
        modelTesters = test::testModelsUnder(page);
        page->setGeometry(0, 0, width, 700);
        root->show();
        ASSERT_TRUE(
            waitUntil([&] { return page->mode() == QLatin1String("list") || page->mode() == QLatin1String("empty"); }));
        drainEvents();
    }
};

}  // namespace

// One table of all 21 types: title, icon and colour, and what a tap opens on narrow and wide
// windows (every target id present).
TEST_F(NotificationsPageTest, EveryTypeHasItsTitleIconAndTarget)
{
    // `narrow` and `wide` hold the text NavigationLog::calls() gives for the tap, and an empty
    // string means that nothing opens. `colour` is RGB without alpha.
    struct Case {
        const char* type;
        const char* title;
        uint icon;
        QRgb colour;
        const char* narrow;
        const char* wide;
    };
    // The wallet is pushed at both widths, while the other routes turn from a push into a pane on
    // a wide window. A captured chat asks through the dialog at either width. The last row is a
    // type the rules don't know, which gets the neutral title and look and no target.
    const Case cases[] = {
        {"square_attack", "⚔️ Territory attack", 0xF02A0, 0xF44336, "push chat-map chatId=7",
         "pane chat-map chatId=7"},
        {"square_captured", "🏆 Territory captured", 0xE28E, 0x4CAF50, "push chat-map chatId=7",
         "pane chat-map chatId=7"},
        {"square_lost", "❌ Territory lost", 0xF07B, 0xFF9800, "push chat-map chatId=7", "pane chat-map chatId=7"},
        {"square_defended", "🛡 Attack repelled", 0xE596, 0x009688, "push chat-map chatId=7",
         "pane chat-map chatId=7"},
        {"checkin_at_point", "📍 Check-in at your point", 0xE3AB, 0x2196F3, "push point-details pointId=3",
         "pane point-details pointId=3"},
        {"daily_checkin_count", "📊 Daily summary", 0xE3AB, 0x2196F3, "push point-details pointId=3",
         "pane point-details pointId=3"},
        {"point_expiring_week", "⏳ Point expiring in a week", MaterialIcons::timer, 0xFF9800,
         "push point-details pointId=3", "pane point-details pointId=3"},
        {"point_expiring_day", "⏳ Point expiring tomorrow", MaterialIcons::timer, 0xFF9800,
         "push point-details pointId=3", "pane point-details pointId=3"},
        {"point_expiring_today", "⏳ Point expiring today", MaterialIcons::timer, 0xFF9800,
         "push point-details pointId=3", "pane point-details pointId=3"},
        {"vantle_invite_reward", "🎁 Invite reward", MaterialIcons::monetizationOn, 0xFFC107, "push wallet",
         "push wallet"},
        {"commission_earned", "💰 Commission received", MaterialIcons::monetizationOn, 0xFFC107,
         "push point-details pointId=3", "pane point-details pointId=3"},
        {"reply_in_chat", "💬 You got a reply", 0xE528, 0x2196F3, "push chat chatId=7 messageId=m9",
         "pane chat chatId=7 messageId=m9"},
        {"reputation_increased", "⬆️ Reputation increased", 0xE67F, 0x4CAF50, "push chat-info chatId=7",
         "pane chat-info chatId=7"},
        {"reputation_can_points", "✅ You can create points", 0xE67F, 0x4CAF50, "push chat-info chatId=7",
         "pane chat-info chatId=7"},
        {"reputation_cannot_send", "🔇 Reputation too low", 0xE67D, 0xF44336, "push chat-info chatId=7",
         "pane chat-info chatId=7"},
        {"temp_banned", "🚫 Temporary block", 0xE0E1, 0xF44336, "push chat-info chatId=7", "pane chat-info chatId=7"},
        {"perm_banned", "🚫 Permanent block", 0xE0E1, 0xF44336, "push chat-info chatId=7", "pane chat-info chatId=7"},
        {"message_reported", "🚨 Message reported", 0xF30F, 0xFF5722, "push chat chatId=7 messageId=m9",
         "pane chat chatId=7 messageId=m9"},
        {"report_confirmed", "Report confirmed +10 reputation", 0xF47C, 0x4CAF50, "push chat-info chatId=7",
         "pane chat-info chatId=7"},
        {"chat_absorbed", "💀 Chat captured", 0xF07B, 0xF44336, "dialog Old Town -> Riverside",
         "dialog Old Town -> Riverside"},
        {"something_new", "Notification", MaterialIcons::notificationsNone, 0x9E9E9E, "", ""},
    };
    // Catches a row added or dropped without a matching look at the number of types.
    ASSERT_EQ(std::size(cases), 21u);
    const AppLocalizations l10n = AppLocalizations::current();
    ASSERT_TRUE(MaterialIcons::ensureLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const AppNotification n = note(1, QString::fromLatin1(c.type), false, kTargets);
        EXPECT_EQ(notificationTitle(l10n, n), QString::fromUtf8(c.title));
        const NotificationLook look = notificationLook(n.type());
        EXPECT_EQ(look.icon, c.icon);
        // QColor::rgb() sets the alpha byte to 0xFF, so 0xFFF44336 has to be masked down to
        // 0xF44336 before it can equal the table.
        EXPECT_EQ(look.color.rgb() & 0xFFFFFF, c.colour);
        const QString glyph = MaterialIcons::glyph(look.icon);
        ASSERT_FALSE(glyph.isEmpty()) << "every icon has a glyph";
        EXPECT_TRUE(QFontMetrics(MaterialIcons::font(20)).inFont(glyph.at(0))) << "and the font draws it";
        for (bool wide : {false, true}) {
            // Without clearing, the calls of the previous width and type would still be in the
            // log. As all calls are joined into one string, an extra navigation fails the
            // comparison just as a missing one does.
            nav.clear();
            nav.wide = wide;
            openNotificationTarget(nav.fake, nav.confirm(), n);
            EXPECT_EQ(nav.calls().join(u'|'), QString::fromUtf8(wide ? c.wide : c.narrow)) << "wide " << wide;
        }
    }
    // The captured chat's dialog opens the new chat only through its OK button.
    nav.wide = true;
    nav.clear();
    openNotificationTarget(nav.fake, nav.confirm(), note(1, QStringLiteral("chat_absorbed"), false, kTargets));
    ASSERT_TRUE(nav.pendingOk);
    // Until here the log holds the dialog line alone. Running the callback adds the pane for chat
    // 8, the `new_chat_id`, and not for chat 7, which was captured.
    nav.pendingOk();
    EXPECT_EQ(nav.calls(), (QStringList{"dialog Old Town -> Riverside", "pane chat chatId=8"}));
}

TEST_F(NotificationsPageTest, BodiesFillTheirArgumentsAndFallBackWhenNamesAreMissing)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Rows with an empty or partial `extra` show the fallbacks: a missing chat name becomes the
    // plain word "chat" without isolation marks, a missing actor or point name leaves «» empty, a
    // missing count reads 0, and a missing end of ban leaves the sentence open after "until".
    struct Case {
        const char* type;
        Json extra;
        const char* body;
    };
    // Names are isolated (U+2068 … U+2069): they keep their own direction inside the sentence.
    const Case cases[] = {
        {"square_attack", Json::object(), "Someone is attacking a square in chat «chat»"},
        {"square_defended", kTargets, "Attack from «\u2068Bob\u2069» repelled in chat «\u2068Old Town\u2069»"},
        {"daily_checkin_count", Json::object(), "Yesterday «» had 0 check-ins"},
        {"reputation_increased", kTargets, "Your reputation increased to 130 in chat «\u2068Old Town\u2069»"},
        // 10:30 UTC is 11:30 in Berlin in March.
        {"temp_banned", kTargets,
         "You have been temporarily blocked in chat «\u2068Old Town\u2069» until 06.03.2026 11:30"},
        {"temp_banned", Json{{"chat_name", "Old Town"}},
         "You have been temporarily blocked in chat «\u2068Old Town\u2069» until "},
        {"chat_absorbed", Json{{"chat_name", "Old Town"}},
         "Chat «\u2068Old Town\u2069» was fully captured by «». Old messages are no longer available."},
        {"something_new", kTargets, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(notificationBody(l10n, note(1, QString::fromLatin1(c.type), false, c.extra)),
                  QString::fromUtf8(c.body))
            << c.type;
}

// The amounts read in the plural form their number takes in the language of the catalogues.
TEST_F(NotificationsPageTest, AmountsInBodiesTakeTheirNumbersPluralForm)
{
    struct Case {
        const char* language;
        const char* type;
        int amount;
        const char* body;
    };
    // In Russian 21 takes the same form as 1, 3 takes a second form and 25 a third. Polish
    // likewise separates 3 from 5. English uses the plural for 0, and Japanese has one form for
    // all numbers.
    const Case cases[] = {
        {"en", "commission_earned", 1, "Commission of 1 vantle received for point «\u2068Cafe\u2069»"},
        {"en", "commission_earned", 25, "Commission of 25 vantles received for point «\u2068Cafe\u2069»"},
        {"en", "vantle_invite_reward", 1, "You received 1 vantle for inviting to chat «\u2068Old Town\u2069»"},
        {"en", "vantle_invite_reward", 0, "You received 0 vantles for inviting to chat «\u2068Old Town\u2069»"},
        {"ru", "vantle_invite_reward", 1, "Вы получили 1 вантл за приглашение в чат «\u2068Old Town\u2069»"},
        {"ru", "vantle_invite_reward", 3, "Вы получили 3 вантла за приглашение в чат «\u2068Old Town\u2069»"},
        {"ru", "commission_earned", 21, "Получена комиссия 21 вантл за размещение точки «\u2068Cafe\u2069»"},
        {"ru", "commission_earned", 25, "Получена комиссия 25 вантлов за размещение точки «\u2068Cafe\u2069»"},
        {"pl", "commission_earned", 3, "Prowizja 3 vantle otrzymana za punkt «\u2068Cafe\u2069»"},
        {"pl", "commission_earned", 5, "Prowizja 5 vantleów otrzymana za punkt «\u2068Cafe\u2069»"},
        {"fi", "vantle_invite_reward", 1, "Sait 1 vantle kutsusta chattiin «\u2068Old Town\u2069»"},
        {"fi", "vantle_invite_reward", 2, "Sait 2 vantleea kutsusta chattiin «\u2068Old Town\u2069»"},
        {"de", "vantle_invite_reward", 1, "Du hast 1 Vantle für die Einladung in Chat «\u2068Old Town\u2069» erhalten"},
        {"ja", "commission_earned", 1, "ポイント「\u2068Cafe\u2069」で1Vantleの手数料を受け取りました"},
    };
    for (const Case& c : cases) {
        const AppLocalizations l10n = AppLocalizations::load(LocaleId(QString::fromLatin1(c.language)));
        // `kTargets` is const and shared, so each row changes its own copy. Both types read their
        // number from the same "amount" field.
        Json fields = kTargets;
        fields["amount"] = c.amount;
        EXPECT_EQ(notificationBody(l10n, note(1, QString::fromLatin1(c.type), false, fields)),
                  QString::fromUtf8(c.body))
            << c.language << " " << c.type << " " << c.amount;
    }
}

TEST_F(NotificationsPageTest, DatesCountLocalDaysAndWholeWeeks)
{
    // The current time is an argument of the formatter, so a fixed value makes the results
    // independent of the day the test runs.
    const DateTime now = DateTime::local(2026, 3, 10, 9, 0);
    struct Case {
        DateTime at;
        const char* shown;
    };
    // The same calendar day shows the time alone, fewer than seven days the day and month with the
    // time, and from seven days on the full date without a time. 4 March 09:00 is 144 hours back
    // and keeps its time; 3 March 09:00 is 168 hours back and loses it. The UTC row needs a local
    // zone one hour ahead, as Berlin is in March.
    const Case cases[] = {
        {DateTime::local(2026, 3, 10, 7, 5), "07:05"},
        {DateTime::local(2026, 3, 9, 10, 0), "09.03 10:00"},  // 23 hours ago, the day before
        {DateTime::local(2026, 3, 4, 9, 0), "04.03 09:00"},   // 6 days ago
        {DateTime::local(2026, 3, 3, 9, 0), "03.03.2026"},    // exactly 7 days ago
        {DateTime::utc(2026, 3, 10, 7, 30), "08:30"},         // shown in local time
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNotificationDate(c.at, now), QString::fromLatin1(c.shown));
}

TEST_F(NotificationsPageTest, TapMarksReadEvenWithoutATargetAndOpensTheTarget)
{
    // The three rows separate the two effects of a tap: row 1 is unread but lacks the id its
    // target needs, row 2 is read and has a target, and row 3 is unread with a type that has no
    // target.
    repo->list = {note(1, QStringLiteral("reply_in_chat")), note(2, QStringLiteral("checkin_at_point"), true, kTargets),
                  note(3, QStringLiteral("something_new"))};
    open();
    page->tap(1);  // no chat id: nothing opens
    page->tap(2);  // already read
    page->tap(3);
    // The taps start asynchronous work. Waiting for the last one's request lets the next line
    // compare the complete log, including that no "read 2" was sent.
    ASSERT_TRUE(waitUntil([&] { return repo->calls.contains(QStringLiteral("read 3")); }));
    EXPECT_EQ(repo->calls, (QStringList{"list", "read 1", "read 3"}));
    EXPECT_EQ(nav.calls(), (QStringList{"push point-details pointId=3"}));
}

TEST_F(NotificationsPageTest, ReportChoicesIgnoreLocallyOrApproveWithTheBanFlag)
{
    repo->list = {note(1, QStringLiteral("message_reported"), false, kTargets),
                  note(2, QStringLiteral("message_reported"), false, kTargets),
                  note(3, QStringLiteral("message_reported"), false, kTargets),
                  note(4, QStringLiteral("message_reported"), false, Json{{"chat_id", 7}})};
    open();
    // Ignoring deletes the notification without an approval, which is why `approvals` below begins
    // with the choice made on row 2.
    test::awaitTask(page->reportAction(1, ReportAction::ignore));
    test::awaitTask(page->reportAction(2, ReportAction::remove));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Delete"));
    test::awaitTask(page->reportAction(3, ReportAction::removeAndBan));
    test::awaitTask(page->reportAction(4, ReportAction::remove));  // no report id: nothing
    EXPECT_EQ(approvals, (QStringList{"7/11 ban=false", "7/11 ban=true"}));
    // Three of the four rows go, and the one left is row 4, whose choice did nothing because an
    // approval needs both a chat id and a report id.
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 1; }));
    EXPECT_EQ(repo->calls, (QStringList{"list", "delete 1", "delete 2", "delete 3"}));

    approvalFails = true;
    // Removes the message of the earlier successful choices, so the text read further down must
    // come from the failed one.
    overlay->clearSnackBars();
    test::awaitTask(page->reportAction(4, ReportAction::remove));
    repo->list = {note(5, QStringLiteral("message_reported"), false, kTargets)};
    bloc->add(LoadNotificationsEvent{});
    // The row count is 1 both before and after the reload, so the id has to be checked too;
    // otherwise the wait could end on the old row 4.
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 1 && page->model()->at(0).id() == 5; }));
    // The approval throws AppException inside the page's own task, and the page turns it into the
    // snack bar text checked next.
    test::awaitTask(page->reportAction(5, ReportAction::removeAndBan));
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Failed to send message. Please try again."));
    // Lets a delete that was wrongly queued reach the model before the rows are counted.
    drainEvents();
    EXPECT_EQ(page->model()->rowCount(), 1) << "a failed decision leaves the notification";
}

// Dragging a row towards its leading side opens its pane: 0.4 of the width with read and delete
// for an unread row, 0.2 with delete only for a read one; the pane's buttons send their events.
TEST_F(NotificationsPageTest, SwipePanesTakeTheirShareAndRunTheirActions)
{
    repo->list = {note(1, QStringLiteral("square_lost"), false, kTargets),
                  note(2, QStringLiteral("square_lost"), true, kTargets)};
    open(500);
    NotificationListView* list = page->list();
    QWidget* vp = list->viewport();
    // The pane shares are measured against the viewport, so the expected widths are worked out
    // from it and not from the 500 given to open().
    const int width = vp->width();
    // Drags from 20 pixels inside the right edge to the left in steps of 10, up to 300 in total.
    // At a width of 500 the larger pane is 200 wide, so the drag goes past it and the checks show
    // that the pane stops at its own share. The returned rectangle gives the row's height for
    // later clicks.
    const auto swipe = [&](int row) {
        const QRect r = list->visualRect(page->model()->index(row));
        const QPoint from(r.right() - 20, r.center().y());
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        for (int dx = 10; dx <= 300; dx += 10)
            QTest::mouseMove(vp, from - QPoint(dx, 0));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, from - QPoint(300, 0));
        return r;
    };
    const QRect unreadRow = swipe(0);
    EXPECT_EQ(list->openId(), 1);
    EXPECT_DOUBLE_EQ(list->revealedFor(1), width * 0.4);
    // Its leading half holds "Read".
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(int(width - width * 0.4 + 10), unreadRow.center().y()));
    // -1 is the value for no open pane.
    EXPECT_EQ(list->openId(), -1) << "an action closes the pane";
    ASSERT_TRUE(waitUntil([&] { return repo->calls.contains(QStringLiteral("read 1")); }));

    const QRect readRow = swipe(1);
    // A read row has one action less, so its pane is half as wide: 100 instead of 200 at a width
    // of 500.
    EXPECT_DOUBLE_EQ(list->revealedFor(2), width * 0.2);
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(width - 5, readRow.center().y()));
    ASSERT_TRUE(waitUntil([&] { return repo->calls.contains(QStringLiteral("delete 2")); }));
    // The steps below look up row 0 by position, so the deleted row must have left the model
    // first.
    ASSERT_TRUE(waitUntil([&] { return page->model()->rowCount() == 1; }));
    EXPECT_TRUE(nav.calls().isEmpty()) << "swipes and pane buttons open nothing";

    // A short drag snaps back; a plain click taps.
    const QRect r = list->visualRect(page->model()->index(0));
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(r.right() - 20, r.center().y()));
    // Moves 40 pixels in all, too few for the pane to stay open on release.
    QTest::mouseMove(vp, QPoint(r.right() - 60, r.center().y()));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(r.right() - 60, r.center().y()));
    EXPECT_EQ(list->openId(), -1);
    // The row left is notification 1, whose chat id gives the target checked below. That one entry
    // also shows that the short drag before it didn't count as a tap.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 20));
    EXPECT_EQ(nav.calls(), (QStringList{"push chat-map chatId=7"}));
}

TEST_F(NotificationsPageTest, ActionRowShowsReadAllOnlyWithUnreadAndDeleteAllAsksFirst)
{
    // Both rows are read, which is what hides the read-all button. Only the second has a count, so
    // the badge can be compared with and without one.
    repo->list = {note(1, QStringLiteral("square_lost"), true),
                  note(2, QStringLiteral("message_reported"), true, Json{{"count", 3}, {"message_preview", "spam"}})};
    open();
    EXPECT_FALSE(page->markAllButton()->isVisible());
    EXPECT_TRUE(page->deleteAllButton()->isVisible());
    // The argument is the row in the list, not the notification id: row 1 holds notification 2.
    const NotificationTileTexts texts = page->list()->tileDelegate()->textsFor(1);
    EXPECT_EQ(texts.badge, QStringLiteral("×3"));
    EXPECT_EQ(texts.chips, (QStringList{"Delete", "Delete and ban", "Do nothing"}));
    EXPECT_TRUE(page->list()->tileDelegate()->textsFor(0).badge.isEmpty());

    page->deleteAllButton()->click();
    ASSERT_EQ(overlay->modalCount(), 1);
    // findChildren returns the buttons in the order of the widget's children, and the test relies
    // on cancel coming before confirm.
    QList<QPushButton*> buttons = overlay->topContent()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();  // cancel
    // Gives a wrongly sent request time to reach the log before its absence is checked.
    drainEvents();
    EXPECT_FALSE(repo->calls.contains(QStringLiteral("deleteAll")));
    page->deleteAllButton()->click();
    // The buttons are looked up again because the second click opened a new dialog; the list from
    // the first one belongs to the cancelled dialog.
    overlay->topContent()->findChildren<QPushButton*>()[1]->click();
    ASSERT_TRUE(waitUntil([&] { return page->mode() == QLatin1String("empty"); }));
    EXPECT_TRUE(repo->calls.contains(QStringLiteral("deleteAll")));
}
