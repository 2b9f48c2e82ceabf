// A point's events against the stand-in server: the cards each viewer sees, joining the chat,
// the QR sheet and its closing on "qr_activated", the owner's scanner without a camera, deleting,
// and the creation page's checks and request.
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/time/clock.h"
#include "data/datasources/socket_data_source.h"
#include "integration/points/point_fixture.h"
#include "presentation/pages/points/event_create_page.h"
#include "presentation/pages/points/events_section.h"
#include "presentation/pages/points/qr_scanner_page.h"
#include "presentation/pages/points/qr_sheet.h"
#include "presentation/widgets/qr_code_view.h"
#include "support/await_task.h"
#include "support/fake_scheduler.h"
#include "camera_code_scanner.h"
#include "core/platform/file_selector.h"

#include <QClipboard>
#include <QCalendarWidget>
#include <QTableView>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <deque>
#include <stdexcept>

using namespace zelmo;
using namespace zelmo::test;

namespace {

// An event of the point's owner from `starts` to `ends`, free for whoever takes part.
Json eventBody(qint64 pointId, const DateTime& starts, const DateTime& ends)
{
    return Json{{"title", "Reading hour"},
                {"point_id", pointId},
                {"reward_per_participant", 0},
                {"max_participants", 5},
                {"starts_at", starts.toUtc().toIso8601String().toStdString()},
                {"ends_at", ends.toUtc().toIso8601String().toStdString()}};
}

QList<QFrame*> cards(const Shown& s)
{
    return s.screen->eventsSection()->findChildren<QFrame*>(QStringLiteral("eventCard"));
}

template <typename T>
T* inCards(const Shown& s, const char* name)
{
    return s.screen->eventsSection()->findChild<T*>(QString::fromLatin1(name));
}

// A clock the test moves by hand.
class ManualClock : public Clock {
public:
    qint64 nowMicroseconds() const override { return us; }
    qint64 us = 0;
};

// A token request that waits for the test, counting how many run at once; the token it gives
// expired a second before `nowUs`.
QCoro::Task<EventQrToken> expiredToken(int* inFlight, int* maxInFlight, int* calls,
                                       std::shared_ptr<Completer<int>> done, qint64 nowUs)
{
    ++*calls;
    *maxInFlight = std::max(*maxInFlight, ++*inFlight);
    co_await done->future();
    --*inFlight;
    co_return EventQrToken{QStringLiteral("t"), DateTime::fromMicrosecondsSinceEpoch(nowUs - 1'000'000, true)};
}

// Token answers in turn: a token, or a failure when the turn holds none.
QCoro::Task<EventQrToken> scriptedToken(std::shared_ptr<std::deque<std::optional<EventQrToken>>> turns)
{
    std::optional<EventQrToken> next;
    if (!turns->empty()) {
        next = turns->front();
        turns->pop_front();
    }
    if (!next)
        throw AppException(QStringLiteral("Server unavailable"));
    co_return *next;
}

// The desktop scanner on a machine without a camera, whatever this one has.
class StillPictureScanner : public CameraCodeScanner {
public:
    bool hasCamera() const override { return false; }
};

// Hands the scanner page a picture file the test wrote.
class ChosenFile : public FileSelector {
public:
    QCoro::Task<std::optional<QString>> openFile(QStringList filters) override
    {
        asked = filters;
        co_return path;
    }
    std::optional<QString> path;
    QStringList asked;
};

// A screenshot of a participant's window: the code as the sheet draws it, somewhere on a grey page.
QImage screenshotWithCode(const QString& token)
{
    QImage shot(900, 700, QImage::Format_RGB32);
    shot.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&shot);
    p.fillRect(QRect(340, 180, 240, 240), Qt::white);
    p.drawImage(QRect(350, 190, 220, 220), qrCodeImage(token));
    return shot;
}

}  // namespace

TEST_F(PointDetailsTest, AVisitorJoinsTheChatShowsTheCodeAndTheSheetClosesWhenItIsScanned)
{
    signIn(4);  // dave is not in the point's chat
    test::awaitTask(sync->initialize(4));
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() > 0; }, 10000));
    Shown s = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(s));
    drainEvents();  // the cards are laid out before a click aims at one
    ASSERT_EQ(cards(s).size(), 1);
    EXPECT_FALSE(inCards<QPushButton>(s, "createEventButton")) << "only the owner creates events";
    EXPECT_FALSE(inCards<QToolButton>(s, "deleteEventButton"));
    QPushButton* join = inCards<QPushButton>(s, "joinChatButton");
    ASSERT_TRUE(join);
    QTest::mouseClick(join, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return inCards<QPushButton>(s, "getQrButton") != nullptr; }, 10000));

    QTest::mouseClick(inCards<QPushButton>(s, "getQrButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 1; }));
    auto* sheet = qobject_cast<QrSheet*>(s.overlay->topContent());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->controller()->token().has_value(); }, 10000));
    EXPECT_EQ(sheet->code()->text(), *sheet->controller()->token());
    const int left = sheet->controller()->secondsLeft();
    EXPECT_TRUE(left == 59 || left == 60) << "a one-minute token, a moment old: " << left;
    EXPECT_EQ(sheet->countdown()->text(), QStringLiteral("Refreshes in %1 sec.").arg(left));
    drainEvents();
    save(s.root.get(), QStringLiteral("point_events_qr_sheet_400"));

    // Another event's activation is ignored; this one's (id as text) closes the sheet.
    int heard = 0;
    const Subscription hook =
        socket->stream().listen([&](const SocketEvent& e) { heard += e.type == QStringLiteral("qr_activated"); });
    server.pushFrame(4, Json{{"type", "qr_activated"}, {"data", {{"event_id", 99}, {"reward", 5}}}});
    ASSERT_TRUE(waitUntil([&] { return heard == 1; }, 10000));
    drainEvents();
    EXPECT_EQ(s.overlay->modalCount(), 1);
    server.pushFrame(4, Json{{"type", "qr_activated"}, {"data", {{"event_id", "1"}, {"reward", 5}}}});
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 0; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("You received a reward of 5 vantles"); }));
}

TEST_F(PointDetailsTest, TheOwnerSeesNoParticipationControlsAndScansWithoutACamera)
{
    signIn(1);
    scanner = PluginRegistry::instance().find<CodeScanner>();  // none registered: no camera
    Shown s = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(s));
    ASSERT_EQ(cards(s).size(), 1);
    EXPECT_TRUE(inCards<QPushButton>(s, "createEventButton"));
    EXPECT_TRUE(inCards<QToolButton>(s, "deleteEventButton")) << "an active event can be deleted";
    EXPECT_FALSE(inCards<QPushButton>(s, "getQrButton"));
    EXPECT_FALSE(inCards<QPushButton>(s, "joinChatButton"));

    QTest::mouseClick(s.screen->scanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 1; }));
    auto* page = qobject_cast<QrScannerPage*>(s.overlay->topContent());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->hasCamera());
    EXPECT_EQ(page->message()->text(), QStringLiteral("No camera is available on this device."));
    EXPECT_FALSE(page->fileButton()) << "nothing reads pictures without the plug-in";
    // What a camera would hand over: the first code is redeemed, a second detection is not.
    server.clearRequests();
    page->detected(QStringLiteral("2.not-a-real-token"));
    page->detected(QStringLiteral("2.not-a-real-token"));
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Invalid or expired QR code"); }, 10000));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/events/scan")), 1);
    s.overlay->clearSnackBars();

    // Create hands the point over; an Event back reloads the list.
    createResult = Event();
    ASSERT_TRUE(waitUntil([&] { return !s.screen->controller()->eventsLoading() && cards(s).size() == 1; }, 10000));
    const int before = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/events/point/1"));
    QTest::mouseClick(inCards<QPushButton>(s, "createEventButton"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return requestsTo(QStringLiteral("GET"), QStringLiteral("/api/events/point/1")) > before; }));
    EXPECT_EQ(navigation(), QStringList{QStringLiteral("create-event:1:Coffee Corner")});

    // Delete asks first; confirming removes the event and refunds its bank.
    const qint64 balance = server.balanceOf(1);
    ASSERT_TRUE(waitUntil([&] { return !s.screen->controller()->eventsLoading() && cards(s).size() == 1; }, 10000))
        << "the reload after creating has finished";
    QTest::mouseClick(inCards<QToolButton>(s, "deleteEventButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 1; }));
    auto* confirm = qobject_cast<AlertDialogContent*>(s.overlay->topContent());
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->action(1)->text(), QStringLiteral("Delete")) << "the event is deleted, not the point";
    QTest::mouseClick(confirm->action(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return cards(s).isEmpty() && !s.screen->controller()->eventsLoading(); }, 10000));
    EXPECT_TRUE(s.screen->eventsSection()->findChild<QLabel*>(QStringLiteral("noEvents")));
    EXPECT_EQ(server.balanceOf(1), balance + 50);
    EXPECT_FALSE(s.screen->scanButton()->isVisibleTo(s.root.get())) << "no active event left";
}

// Bob's event at his Book Nook starts and ends while he has the point open: the card's badge and
// the scanner in the bar follow the page's clock, with nothing loaded again.
TEST_F(PointDetailsTest, AnOpenPointsEventStatusFollowsTheClockPastItsStartAndEnd)
{
    signIn(2);
    // Whole seconds: the server keeps times to the millisecond.
    const DateTime opened =
        DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch() / 1000 * 1000);
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/events"),
                     eventBody(2, opened.addSeconds(3600), opened.addSeconds(3 * 3600))),
              201);
    auto clock = std::make_shared<FixedClock>(opened);
    auto timers = std::make_shared<test::FakeScheduler>();
    pageClock = clock;
    pageTimers = timers;
    Shown s = show(QStringLiteral("2"));
    ASSERT_TRUE(loaded(s));
    const int loads = requestsTo(QStringLiteral("GET"), QStringLiteral("/api/events/point/2"));
    const auto badge = [&] {
        auto* b = inCards<QLabel>(s, "eventStatus");
        return b ? b->text() : QString();
    };
    struct Step {
        const char* when;
        qint64 seconds;  // after the page opened
        const char* status;
        bool scan;
    } steps[] = {
        {"on opening", 0, "Upcoming", false},         {"a second before the start", 3599, "Upcoming", false},
        {"at the start", 3600, "Active", true},       {"a second before the end", 3 * 3600 - 1, "Active", true},
        {"at the end", 3 * 3600, "Completed", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when);
        clock->set(opened.addSeconds(step.seconds));
        timers->advance(std::chrono::seconds(step.seconds) - timers->now());
        drainEvents();
        EXPECT_EQ(badge(), QString::fromLatin1(step.status));
        EXPECT_EQ(s.screen->scanButton()->isVisibleTo(s.root.get()), step.scan);
    }
    EXPECT_EQ(timers->pendingCount(), 0) << "nothing more to wait for";
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/events/point/2")), loads);
}

// Alice has bob's Book Nook open when he creates an event there and deletes it again: the notice
// the server sends about the point brings the card to her page and takes it away.
TEST_F(PointDetailsTest, AnEventTheOwnerCreatesOrDeletesShowsOnAnotherPlayersOpenPoint)
{
    startAs(1);
    Shown s = show(QStringLiteral("2"));
    ASSERT_TRUE(loaded(s));
    ASSERT_TRUE(cards(s).isEmpty());
    const DateTime now = DateTime::now();
    ASSERT_EQ(callAs(2, "POST", QStringLiteral("/api/events"), eventBody(2, now.addSeconds(-60), now.addSeconds(3600))),
              201);
    ASSERT_TRUE(waitUntil([&] { return cards(s).size() == 1; }, 10000)) << "the new event reached the open page";
    EXPECT_EQ(inCards<QLabel>(s, "eventStatus")->text(), QStringLiteral("Active"));
    EXPECT_TRUE(inCards<QPushButton>(s, "getQrButton")) << "alice is in the point's chat";

    const qint64 id = s.screen->controller()->events().first().id();
    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/events/%1").arg(id)), 200);
    EXPECT_TRUE(waitUntil([&] { return cards(s).isEmpty(); }, 10000)) << "the deleted event left the open page";
}

TEST_F(PointDetailsTest, TheOwnerRedeemsACodeFromAScreenshotOnTheClipboardOrAPictureFile)
{
    // A participant's token, asked for with their own client.
    auto tokenOf = [&](qint64 userId) {
        QNetworkRequest request(QUrl(server.origin() + QStringLiteral("/api/events/1/qr")));
        request.setRawHeader("Authorization", "Bearer " + server.issueToken(userId).toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = nam.post(request, QByteArray("{}"));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        const Json j = Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
        const Json& m = j.contains("data") ? j["data"] : j;
        EXPECT_TRUE(m.is_object() && m.contains("token")) << answer.toStdString();
        return m.is_object() && m.contains("token") ? QString::fromStdString(m["token"].get<std::string>()) : QString();
    };
    auto chosen = std::make_shared<ChosenFile>();
    files = chosen;
    scanner = std::make_shared<StillPictureScanner>();
    signIn(1);
    Shown s = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(s));
    auto openPage = [&]() -> QrScannerPage* {
        QTest::mouseClick(s.screen->scanButton(), Qt::LeftButton);
        if (!waitUntil([&] { return s.overlay->modalCount() == 1; }))
            return nullptr;
        return qobject_cast<QrScannerPage*>(s.overlay->topContent());
    };
    QrScannerPage* page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->message()->text(), QStringLiteral("No camera is available on this device."));
    ASSERT_TRUE(page->fileButton() && page->clipboardButton());
    drainEvents();
    save(s.root.get(), QStringLiteral("point_events_scanner_400"));

    // Text and a picture without a code: the page says so and stays.
    server.clearRequests();
    QGuiApplication::clipboard()->setText(QStringLiteral("2.abc"));
    QTest::mouseClick(page->clipboardButton(), Qt::LeftButton);
    EXPECT_EQ(page->message()->text(), QStringLiteral("The clipboard holds no image."));
    QGuiApplication::clipboard()->setImage(screenshotWithCode(QString()).copy(0, 0, 300, 150));
    QTest::mouseClick(page->clipboardButton(), Qt::LeftButton);
    EXPECT_EQ(page->message()->text(), QStringLiteral("No QR code was found in the image."));
    EXPECT_EQ(s.overlay->modalCount(), 1);

    // Bob's screenshot on the clipboard is redeemed once, through the scan request.
    const qint64 bobBefore = server.balanceOf(2);
    QGuiApplication::clipboard()->setImage(screenshotWithCode(tokenOf(2)));
    QTest::mouseClick(page->clipboardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Reward +5 vantles given"); }, 10000));
    EXPECT_EQ(s.overlay->modalCount(), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/events/scan")), 1);
    EXPECT_EQ(server.balanceOf(2), bobBefore + 5);
    s.overlay->clearSnackBars();

    // Dave's code from a picture file goes the same way.
    QTemporaryDir dir;
    chosen->path = dir.filePath(QStringLiteral("dave.png"));
    ASSERT_TRUE(screenshotWithCode(tokenOf(4)).save(*chosen->path));
    ASSERT_TRUE(waitUntil([&] { return !s.screen->controller()->eventsLoading(); }, 10000));
    page = openPage();
    ASSERT_TRUE(page);
    QTest::mouseClick(page->fileButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Reward +5 vantles given"); }, 10000));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/events/scan")), 2);
    ASSERT_EQ(chosen->asked.size(), 1);
    EXPECT_TRUE(chosen->asked.first().startsWith(QStringLiteral("Images (*.png")));
}

TEST_F(PointDetailsTest, TheCreationPageChecksItsFieldsAndDatesAndSendsUtcTimes)
{
    signIn(1);
    // The page closes itself through its navigator, with the created event.
    auto closer = std::make_shared<RecordingNavigator>();
    auto closedWith = [&]() -> std::any {
        for (const RecordingNavigator::Call& c : closer->calls)
            if (c.kind == QLatin1String("close"))
                return c.extra;
        return {};
    };
    EventCreatePage::Dependencies d;
    d.createEvent = [api = api](QString title, QString description, qint64 pointId, qint64 reward, qint64 max,
                                DateTime start, DateTime end) {
        return api->createEvent(title, description, pointId, reward, max, start, end);
    };
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* page =
        new EventCreatePage(PageContext{closer}, d, EventCreateArgs{1, QStringLiteral("Coffee Corner")}, &root);
    layout->addWidget(page);
    auto* overlay = new OverlayHost(&root);
    root.resize(400, 900);
    root.show();
    EXPECT_EQ(page->rewardField()->text(), QStringLiteral("0"));
    EXPECT_FALSE(page->bankBox()->isVisibleTo(&root));

    auto submit = [&] {
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);
        drainEvents();
    };
    page->rewardField()->clear();
    page->maxField()->setText(QStringLiteral("101"));
    submit();
    EXPECT_EQ(page->titleError(), QStringLiteral("Enter event name"));
    EXPECT_EQ(page->rewardError(), QStringLiteral("Enter a number ≥ 0"));
    EXPECT_EQ(page->maxError(), QStringLiteral("Maximum 100"));
    page->maxField()->setText(QStringLiteral("0"));
    EXPECT_EQ(page->maxError(), QStringLiteral("Enter a number ≥ 1"));
    QTest::keyClicks(page->rewardField(), QStringLiteral("-5x"));
    EXPECT_EQ(page->rewardField()->text(), QStringLiteral("5")) << "digits only";
    page->maxField()->setText(QStringLiteral("20"));
    EXPECT_TRUE(page->bankBox()->isVisibleTo(&root));
    EXPECT_EQ(page->bankText()->text(), QStringLiteral("Event bank: 100 vantles will be deducted"));
    page->titleField()->setText(QStringLiteral("  Free coffee  "));
    page->descriptionField()->setPlainText(QString(499, u'x') + QString::fromUtf8("😀😀"));
    EXPECT_EQ(page->descriptionField()->toPlainText(), QString(499, u'x')) << "no half emoji at the limit";
    page->descriptionField()->setPlainText(QString(600, u'x'));
    EXPECT_EQ(page->descriptionField()->toPlainText().size(), 500) << "pasted text is cut";

    submit();
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Please select start and end dates"));
    overlay->clearSnackBars();
    const DateTime now = DateTime::now();
    page->setStart(now.addSeconds(3600));
    page->setEnd(now.addSeconds(1800));
    submit();
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("End date must be after start date"));
    overlay->clearSnackBars();
    page->setStart(now.addSeconds(-7200));
    page->setEnd(now.addSeconds(-60));
    submit();
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("End date is in the past"));
    overlay->clearSnackBars();
    // A new start after the end moves the end an hour past it.
    page->setStart(now.addSeconds(2 * 3600));
    EXPECT_EQ(*page->end(), now.addSeconds(3 * 3600));
    save(&root, QStringLiteral("event_create_400"));

    server.clearRequests();
    const qint64 balance = server.balanceOf(1);
    submit();
    ASSERT_TRUE(waitUntil([&] { return closedWith().has_value(); }, 10000));
    const std::any result = closedWith();
    const Event* created = std::any_cast<Event>(&result);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title(), QStringLiteral("Free coffee"));
    EXPECT_EQ(server.balanceOf(1), balance - 100);
    for (const RecordedRequest& r : server.requests()) {
        if (r.path != QLatin1String("/api/events"))
            continue;
        const Json body = Json::parse(r.body.toStdString());
        EXPECT_EQ(body["point_id"], 1);
        EXPECT_EQ(body["reward_per_participant"], 5);
        EXPECT_EQ(body["max_participants"], 20);
        EXPECT_EQ(body["description"].get<std::string>().size(), 500u);
        EXPECT_EQ(QString::fromStdString(body["starts_at"].get<std::string>()),
                  now.addSeconds(2 * 3600).toUtc().toIso8601String());
        EXPECT_TRUE(QString::fromStdString(body["ends_at"].get<std::string>()).endsWith(u'Z'));
    }
}

TEST(QrSheetThrottle, AFailedRefreshShowsNoCodeAndAnErrorAndAsksAgainAtTheSpacing)
{
    auto clock = std::make_shared<ManualClock>();
    clock->us = DateTime::fromQDateTime(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)).microsecondsSinceEpoch();
    Clock::install(clock);
    auto at = [&](int seconds) {
        return DateTime::fromMicrosecondsSinceEpoch(clock->us + seconds * 1'000'000LL, true);
    };
    auto turns = std::make_shared<std::deque<std::optional<EventQrToken>>>();
    turns->push_back(EventQrToken{QStringLiteral("first"), at(2)});
    turns->push_back(std::nullopt);
    turns->push_back(std::nullopt);
    turns->push_back(EventQrToken{QStringLiteral("second"), at(60)});
    int calls = 0;
    {
        QWidget root;
        auto* overlay = new OverlayHost(&root);
        auto* sheet = new QrSheet(
            1,
            [&, turns](QString) {
                ++calls;
                return scriptedToken(turns);
            },
            nullptr, overlay, &root);
        root.resize(400, 700);
        sheet->resize(400, 600);
        root.show();
        drainEvents();
        ASSERT_EQ(sheet->controller()->token(), std::optional<QString>(QStringLiteral("first")));
        // Expired; the refresh fails: no code, the reason, one snack bar, no frozen countdown.
        for (int second = 0; second < 6; ++second) {
            clock->us += 1'000'000;
            sheet->controller()->tick();
            drainEvents();
        }
        EXPECT_EQ(calls, 2);
        EXPECT_FALSE(sheet->controller()->token());
        EXPECT_FALSE(sheet->code()->isVisibleTo(&root));
        EXPECT_TRUE(sheet->error()->isVisibleTo(&root));
        EXPECT_EQ(sheet->error()->text(), QStringLiteral("Server unavailable"));
        EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Server unavailable"));
        EXPECT_TRUE(sheet->controller()->counting()) << "it asks again";
        // Five seconds after each request the next one; the third brings a code back.
        for (int second = 0; second < 12 && calls < 4; ++second) {
            clock->us += 1'000'000;
            sheet->controller()->tick();
            drainEvents();
        }
        EXPECT_EQ(calls, 4);
        ASSERT_EQ(sheet->controller()->token(), std::optional<QString>(QStringLiteral("second")));
        EXPECT_TRUE(sheet->code()->isVisibleTo(&root));
        EXPECT_EQ(sheet->code()->text(), QStringLiteral("second"));
        EXPECT_EQ(sheet->countdown()->text(),
                  AppLocalizations::current().eventQRRefreshIn(sheet->controller()->secondsLeft()));
    }
    Clock::install(nullptr);
}

TEST(QrSheetThrottle, AClockAheadOfTheServerCannotMakeTheSheetAskEverySecond)
{
    auto clock = std::make_shared<ManualClock>();
    clock->us = DateTime::fromQDateTime(QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)).microsecondsSinceEpoch();
    Clock::install(clock);
    int inFlight = 0, maxInFlight = 0, calls = 0;
    auto pending = std::make_shared<std::vector<std::shared_ptr<Completer<int>>>>();
    // Every token the server gives has already expired by this clock.
    auto fetch = [&, pending](QString) {
        return expiredToken(&inFlight, &maxInFlight, &calls, pending->emplace_back(std::make_shared<Completer<int>>()),
                            clock->us);
    };
    {
        QrSheetController sheet(1, fetch, nullptr, std::make_shared<test::FakeScheduler>());
        sheet.start();
        for (int second = 0; second < 30; ++second) {
            sheet.tick();  // while the first request still runs
            clock->us += 1'000'000;
            if (second == 2)
                pending->front()->complete(0);
            for (auto& p : *pending)
                p->complete(0);
            drainEvents();
        }
        EXPECT_EQ(maxInFlight, 1);
        EXPECT_LE(calls, 7) << "30 seconds at one request per 5 seconds at most";
        EXPECT_GE(calls, 5) << "it keeps asking, only not every second";
        EXPECT_EQ(sheet.secondsLeft(), 0);
    }
    Clock::install(nullptr);
}

TEST_F(PointDetailsTest, TheDatePickerHighlightsTheChosenDayAndTakesATypedTime)
{
    const DateTime now = DateTime::fromQDateTime(QDateTime(QDate(2026, 6, 3), QTime(9, 30), Qt::LocalTime));
    const DateTime suggested = DateTime::fromQDateTime(QDateTime(QDate(2026, 6, 14), QTime(12, 0), Qt::LocalTime));
    for (const char* theme : {"light", "dark"}) {
        const bool dark = QLatin1String(theme) == QLatin1String("dark");
        AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
        QWidget root;
        auto* overlay = new OverlayHost(&root);
        auto* picker = new EventDateTimePicker(suggested, now);
        root.resize(400, 800);  // the narrowest window: the dialog is at its narrowest
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        QCoro::Task<std::optional<DateTime>> shown = overlay->showDialog(picker->closer());
        drainEvents();
        auto* grid = picker->calendar()->findChild<QTableView*>();
        ASSERT_TRUE(grid);
        auto cellOf = [&](int day) {
            for (int r = 1; r < grid->model()->rowCount(); ++r)
                for (int c = 0; c < grid->model()->columnCount(); ++c) {
                    const QModelIndex i = grid->model()->index(r, c);
                    // Skip the other months' days in the first and last rows.
                    if (i.data().toInt() == day && !(r == 1 && day > 20) && !(r > 4 && day < 10))
                        return i;
                }
            return QModelIndex();
        };
        // The whole week fits: the highlighted cell is the chosen day, under its own weekday.
        EXPECT_LE(grid->horizontalHeader()->length(), grid->viewport()->width()) << theme;
        EXPECT_EQ(grid->horizontalScrollBar()->value(), 0);
        const QModelIndex fourteen = cellOf(14);
        ASSERT_TRUE(fourteen.isValid());
        EXPECT_TRUE(grid->selectionModel()->isSelected(fourteen));
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(fourteen)));
        EXPECT_EQ(grid->model()->index(0, fourteen.column()).data().toString(),
                  picker->calendar()->locale().dayName(7, QLocale::ShortFormat))
            << "14 June 2026 is a Sunday";
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cellOf(10)).center());
        EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2026, 6, 10));
        EXPECT_TRUE(grid->selectionModel()->isSelected(cellOf(10)));
        // The month and year are in the primary bar's own text colour.
        auto* month = picker->calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_TRUE(month);
        const ColorScheme scheme = (dark ? AppTheme::dark() : AppTheme::light()).scheme;
        EXPECT_EQ(month->palette().color(month->foregroundRole()), scheme.onPrimary) << theme;
        save(&root, QStringLiteral("event_date_picker_%1").arg(QLatin1String(theme)));

        // A time typed over the shown one is the time chosen.
        QLineEdit* time = picker->timeField();
        time->selectAll();
        QTest::keyClicks(time, QStringLiteral("10:00"));
        ASSERT_TRUE(picker->chosen());
        EXPECT_EQ(picker->chosen()->toLocal().toQDateTime(), QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
        time->selectAll();
        QTest::keyClicks(time, QStringLiteral("25:00"));
        EXPECT_FALSE(picker->okButton()->isEnabled());
        time->selectAll();
        QTest::keyClicks(time, QStringLiteral("9:05"));
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        const std::optional<DateTime> result = test::awaitTask(std::move(shown));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->toLocal().toQDateTime(), QDateTime(QDate(2026, 6, 10), QTime(9, 5)));
    }
}

namespace {

// The month a cell of the calendar's grid belongs to: the first and last rows also hold days of
// the months around the one shown.
QDate dateOfCell(const QCalendarWidget* calendar, const QModelIndex& cell)
{
    const int day = cell.data().toInt();
    QDate month(calendar->yearShown(), calendar->monthShown(), 1);
    if (cell.row() <= 2 && day > 20)
        month = month.addMonths(-1);
    else if (cell.row() >= 4 && day < 15)
        month = month.addMonths(1);
    return QDate(month.year(), month.month(), day);
}

// The day the calendar highlights, read from its grid: the one selected cell, which must also
// stand under the heading of its own weekday.
QDate highlightedDay(const QCalendarWidget* calendar)
{
    auto* grid = calendar->findChild<QTableView*>();
    const QModelIndexList selected = grid ? grid->selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.size() != 1)
        return {};
    const QDate date = dateOfCell(calendar, selected.first());
    const QString heading = grid->model()->index(0, selected.first().column()).data().toString();
    return heading == calendar->locale().dayName(date.dayOfWeek(), QLocale::ShortFormat) ? date : QDate();
}

QRect cellRect(const QCalendarWidget* calendar, const QDate& date)
{
    auto* grid = calendar->findChild<QTableView*>();
    for (int r = 1; r < grid->model()->rowCount(); ++r)
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QModelIndex i = grid->model()->index(r, c);
            if (i.data().toInt() > 0 && dateOfCell(calendar, i) == date)
                return grid->visualRect(i);
        }
    return {};
}

EventDateTimePicker* openPicker(OverlayHost* overlay)
{
    drainEvents();
    return qobject_cast<EventDateTimePicker*>(overlay->topContent());
}

}  // namespace

// The day the picker highlights when it opens is the day it was opened on: today's suggestion,
// a day picked and opened again, and days given in UTC or on the nights the clocks change. As
// in the client, the window is made before the chosen language is applied, so the picker is
// made in a locale whose week starts on another day than the window's.
TEST(EventDatePicker, OpensWithTheGivenDayHighlighted)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());  // the week starts on Monday
    auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    EventCreatePage::Dependencies d;
    d.createEvent = [](QString, QString, qint64, qint64, qint64, DateTime, DateTime) -> QCoro::Task<Event> {
        throw AppException(QStringLiteral("not sent"));
    };
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* page = new EventCreatePage(PageContext{std::make_shared<test::RecordingNavigator>()}, d,
                                     EventCreateArgs{1, QStringLiteral("Coffee Corner")}, &root);
    layout->addWidget(page);
    auto* overlay = new OverlayHost(&root);
    root.resize(400, 900);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    QLocale::setDefault(QLocale(QStringLiteral("en")));  // on Sunday
    ASSERT_NE(QLocale().firstDayOfWeek(), root.locale().firstDayOfWeek());

    // As a user meets it: the start suggested an hour from now, on the calendar's own today.
    const DateTime now = DateTime::now();
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    EventDateTimePicker* picker = openPicker(overlay);
    ASSERT_TRUE(picker);
    EXPECT_EQ(highlightedDay(picker->calendar()), now.addSeconds(3600).toLocal().toQDateTime().date());

    // A day picked with the mouse is the day highlighted when the picker opens again.
    const QDate picked = now.toLocal().toQDateTime().date().addDays(6);
    auto* grid = picker->calendar()->findChild<QTableView*>();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect(picker->calendar(), picked).center());
    ASSERT_EQ(picker->calendar()->selectedDate(), picked);
    EXPECT_EQ(highlightedDay(picker->calendar()), picked);
    QTest::mouseClick(picker->okButton(), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(page->start());
    EXPECT_EQ(page->start()->toLocal().toQDateTime().date(), picked);
    QTest::mouseClick(page->startButton(), Qt::LeftButton);
    picker = openPicker(overlay);
    ASSERT_TRUE(picker);
    EXPECT_EQ(highlightedDay(picker->calendar()), picked);
    OverlayHost::close(picker);
    drainEvents();

    // Berlin time: the clocks go forward on 28 March 2027 and back on 31 October 2027.
    const DateTime from = DateTime::local(2027, 3, 1, 9, 0);
    struct Case {
        DateTime suggested;
        QDate day;
    };
    const Case cases[] = {
        {DateTime::local(2027, 3, 28, 1, 30), QDate(2027, 3, 28)},
        {DateTime::local(2027, 3, 28, 3, 30), QDate(2027, 3, 28)},
        {DateTime::utc(2027, 3, 27, 23, 30), QDate(2027, 3, 28)},
        {DateTime::utc(2027, 3, 28, 22, 30), QDate(2027, 3, 29)},
        {DateTime::utc(2027, 10, 30, 22, 30), QDate(2027, 10, 31)},
        {DateTime::local(2027, 10, 31, 2, 30), QDate(2027, 10, 31)},
        {DateTime::utc(2027, 12, 31, 23, 0), QDate(2028, 1, 1)},
    };
    for (const Case& c : cases) {
        QCoro::Task<> shown = overlay->showDialog(new EventDateTimePicker(c.suggested, from));
        picker = openPicker(overlay);
        ASSERT_TRUE(picker);
        EXPECT_EQ(highlightedDay(picker->calendar()), c.day) << c.suggested.toIso8601String().toStdString();
        EXPECT_EQ(picker->calendar()->selectedDate(), c.day);
        OverlayHost::close(picker);
        test::awaitTask(std::move(shown));
    }
}
