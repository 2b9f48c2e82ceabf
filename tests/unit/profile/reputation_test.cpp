/*
 * Covers reputation from the bare calculations up to the finished page: grades, colours, gauge and
 * chart geometry, event texts, then a page fed by a scripted loader. The calculations take numbers
 * and sizes and return values, so they are checked without a window; the meter is rendered into an
 * image and the page is driven by a real click. The current language is state shared by the whole
 * process, so each test that depends on it loads its own first.
 */
#include "core/intl/locale_id.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/pages/profile/reputation_page.h"
#include "presentation/widgets/reputation/reputation_rules.h"
#include "presentation/widgets/reputation/reputation_widgets.h"
#include "support/event_loop.h"
#include "unit/profile/profile_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

const QColor red(0xE5, 0x39, 0x35);
const QColor green(0x43, 0xA0, 0x47);

// A null createdAt leaves the field unset, which is a different case from a text that cannot be
// read as a time; the tests use both.
ReputationEvent event(qint64 points, const char* createdAt, const char* type = "checkin", const char* chat = "")
{
    ReputationEvent e;
    e.points = points;
    e.eventType = QString::fromLatin1(type);
    e.chatName = QString::fromUtf8(chat);
    if (createdAt)
        e.createdAt = QString::fromLatin1(createdAt);
    return e;
}

QList<qint64> scores(const QList<ReputationDataPoint>& points)
{
    QList<qint64> out;
    for (const auto& p : points)
        out << p.score;
    return out;
}

// All points share one date, so bars can only be placed by their index.
QList<ReputationDataPoint> flat(int n, qint64 score = 100)
{
    return QList<ReputationDataPoint>(n, ReputationDataPoint{DateTime::local(2026, 3, 1), score});
}

// The co_return makes this a coroutine, so the exception does not leave the call itself: it is
// kept in the task and thrown where the task is awaited. The flag is taken by value and so copied
// into the coroutine.
QCoro::Task<QList<ReputationEvent>> scriptedEvents(bool failing)
{
    if (failing)
        throw AppException(QStringLiteral("offline"));
    co_return QList<ReputationEvent>{event(30, "2026-03-01T10:00:00Z"), event(-5, "garbage")};
}

}  // namespace

TEST(Reputation, GradeAndColourBoundaries)
{
    using G = Reputation::Grade;
    // Both edges of the bands are listed, so moving a limit by one fails a row: 120 is still
    // neutral, 121 is aboveNormal. The outer grades are open-ended and take in scores outside 0 to
    // 200.
    const struct {
        qint64 score;
        G grade;
    } grades[] = {{-10, G::critical},    {39, G::critical},     {40, G::bad},     {59, G::bad},
                  {60, G::belowNormal},  {79, G::belowNormal},  {80, G::neutral}, {120, G::neutral},
                  {121, G::aboveNormal}, {140, G::aboveNormal}, {141, G::good},   {170, G::good},
                  {171, G::excellent},   {250, G::excellent}};
    for (const auto& c : grades)
        EXPECT_EQ(Reputation::grade(c.score), c.grade) << c.score;

    // Three colour bands lie over the seven grades and change at the same limits, 59/60 and
    // 140/141. The middle band has a different grey for text, arc and bar.
    const struct {
        qint64 score;
        QColor text, arc, bar;
    } colours[] = {
        {59, red, red, red},
        {60, QColor(0x61, 0x61, 0x61), QColor(0x9E, 0x9E, 0x9E), QColor(0xBD, 0xBD, 0xBD)},
        {140, QColor(0x61, 0x61, 0x61), QColor(0x9E, 0x9E, 0x9E), QColor(0xBD, 0xBD, 0xBD)},
        {141, green, green, green},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(Reputation::scoreColor(c.score), c.text) << c.score;
        EXPECT_EQ(Reputation::activeColor(c.score), c.arc) << c.score;
        EXPECT_EQ(Reputation::barColor(c.score), c.bar) << c.score;
    }
    // Out of the scale: the text keeps the raw score's colour, the gauge is limited.
    EXPECT_EQ(Reputation::scoreColor(-10), red);
    EXPECT_EQ(Reputation::scoreColor(250), green);
}

TEST(Reputation, GaugeRunsClockwiseFromTenOClockToStraightBelow)
{
    // The scale spans 240 degrees over 200 points, 1.2 degrees a point from 210: a score of 100
    // gives 210 + 120 = 330. Angles are not wrapped at 360, so 450 is 90 degrees, straight down
    // because y grows downwards. Scores of -10 and 250 stop at the ends.
    const struct {
        qint64 score;
        qreal angle;
    } cases[] = {{-10, 210}, {0, 210}, {100, 330}, {200, 450}, {250, 450}};
    for (const auto& c : cases) {
        const Reputation::GaugeGeometry g = Reputation::gauge(200, 200, c.score);
        EXPECT_DOUBLE_EQ(g.needleAngle, c.angle) << c.score;
    }
    const Reputation::GaugeGeometry top = Reputation::gauge(200, 200, 200);
    // The tip ends 4 pixels short of the radius; p2 is the tip and p1 the inner end.
    const qreal length = top.radius - 4;
    EXPECT_NEAR(top.needle.p2().x(), 100, 1e-9) << "200 points straight below the centre";
    EXPECT_NEAR(top.needle.p2().y(), 100 + length, 1e-9);
    // The score stands in the centre: the needle stays in the ring's part of the dial.
    EXPECT_GE(QLineF(QPointF(100, 100), top.needle.p1()).length(), 0.25 * 200) << "clear of the score";
    const Reputation::GaugeGeometry start = Reputation::gauge(200, 200, 0);
    EXPECT_LT(start.needle.p2().x(), 100) << "ten o'clock: left";
    EXPECT_LT(start.needle.p2().y(), 100) << "and up";
    EXPECT_EQ(start.ticks.size(), 21u);
    EXPECT_DOUBLE_EQ(start.valueSweep, 0);
    // The sweep is measured from the start of the scale, not from zero degrees: 330 - 210 = 120.
    EXPECT_DOUBLE_EQ(Reputation::gauge(200, 200, 100).valueSweep, 120);
}

// The grade under the score stays inside the dial's ring in every language: the German
// "Überdurchschnittlich" ran over the ring and past its edge.
TEST(Reputation, TheGradeStaysInsideTheDial)
{
    for (const char* language : {"de", "ru", "ar", "en"}) {
        // The meter is given no language, so the right one has to be loaded before it is built.
        AppLocalizations::load(LocaleId(QString::fromLatin1(language)));
        // One score from each of the seven grades, so every grade text is drawn in each language
        // and size.
        for (qint64 score : {30, 50, 70, 100, 130, 160, 190}) {
            for (int size : {120, 160, 200}) {
                SCOPED_TRACE(std::string(language) + " " + std::to_string(score) + " " + std::to_string(size));
                ReputationMeter meter(score, size);
                QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
                // A new QImage has undefined contents, and any leftover pixel would be counted as
                // drawn.
                drawn.fill(Qt::transparent);
                // DrawChildren without DrawWindowBackground keeps the widget's background out of
                // the image. With it the corners would be opaque and count as outside.
                meter.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
                const Reputation::GaugeGeometry g = Reputation::gauge(size, size, score);
                // The stroke is centred on the radius, so half of its width lies beyond it.
                const qreal edge = g.radius + g.stroke / 2 + 4;  // the ticks reach 2 pixels past the ring
                int outside = 0;
                // Distance is taken from the middle of each pixel, hence the 0.5. Anything not
                // fully transparent counts, including faint antialiased edges.
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        if (QLineF(g.centre, QPointF(x + 0.5, y + 0.5)).length() > edge &&
                            qAlpha(drawn.pixel(x, y)) > 0)
                            ++outside;
                EXPECT_EQ(outside, 0) << meter.gradeText().toStdString();
            }
        }
    }
    // Tests that run later in this process would otherwise start with the last language of the
    // loop.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

TEST(Reputation, DailySeriesClampsAtEveryStepAndSkipsUnreadableDays)
{
    const QList<ReputationEvent> events{
        event(20, "2026-03-06T08:00:00Z"),  // given out of order: sorted by day
        event(30, "2026-03-01T10:00:00Z"),
        event(30, "2026-03-02T10:00:00Z"),
        event(10, "2026-03-03T09:00:00Z"),  // two on one day: one bar with their sum
        event(20, "2026-03-03T18:00:00Z"),
        event(-250, "2026-03-04T10:00:00Z"),
        event(99, "2026-03"),            // too short for a day
        event(99, "not-a-date-at-all"),  // ten characters that are no date
        event(99, nullptr),              // no time at all
    };
    // The series starts from 100 and is limited after each day: 100 + 30 = 130, 160, then 10 + 20
    // on one day give 190, -250 stops at 0, and the last 20 counts from there. Days without events
    // get no point, and the three unreadable entries add nothing.
    const QList<ReputationDataPoint> series = Reputation::dailySeries(events);
    EXPECT_EQ(scores(series), (QList<qint64>{130, 160, 190, 0, 20})) << "20 after the floor, not -30";
    EXPECT_EQ(series[0].date, DateTime::local(2026, 3, 1));
    EXPECT_TRUE(Reputation::dailySeries({}).isEmpty());
}

TEST(Reputation, BarGeometry)
{
    const Reputation::ChartLayout one = Reputation::chartLayout(flat(1, 150), 300, 100);
    ASSERT_EQ(one.bars.size(), 1u);
    // The mid line stands for 100 points, and each half of the height for another 100. At 150 the
    // bar is 50 * 50 / 100 = 25 pixels high, so its top is at 50 - 25 = 25.
    EXPECT_EQ(one.bars[0].rect, QRectF(0, 25, 6, 25)) << "width 6 at the left edge, up from the mid line";

    const Reputation::ChartLayout ten = Reputation::chartLayout(flat(10), 300, 100);
    EXPECT_DOUBLE_EQ(ten.barWidth, 6);
    EXPECT_DOUBLE_EQ(ten.gap, 2);
    // Width 6 plus gap 2 puts the second bar at 8. A score of 100 has no height of its own and
    // gets one pixel so that the day stays visible.
    EXPECT_EQ(ten.bars[1].rect, QRectF(8, 50, 6, 1)) << "100: one pixel just under the mid line";

    // A thousand bars cannot fit in 300 pixels. The width stops at 1 and the gap at 0, so the
    // chart grows beyond its area instead of losing days.
    const Reputation::ChartLayout many = Reputation::chartLayout(flat(1000, 50), 300, 100);
    EXPECT_DOUBLE_EQ(many.barWidth, 1);
    EXPECT_DOUBLE_EQ(many.gap, 0);
    EXPECT_EQ(many.bars.back().rect, QRectF(999, 50, 1, 25)) << "past the right edge, down from the mid line";
    EXPECT_EQ(many.bars.back().color, red);

    // 500 is drawn like 200, filling the upper half and no more.
    const Reputation::ChartLayout clamped = Reputation::chartLayout(flat(1, 500), 300, 100);
    EXPECT_EQ(clamped.bars[0].rect, QRectF(0, 0, 6, 50));
    EXPECT_TRUE(Reputation::chartLayout({}, 300, 100).bars.empty());
}

TEST(Reputation, MonthLabelsAndEventTexts)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleId(QStringLiteral("en")));
    const QList<ReputationDataPoint> points{{DateTime::local(2026, 3, 1), 100},
                                            {DateTime::local(2026, 3, 20), 100},
                                            {DateTime::local(2027, 3, 1), 100},
                                            {DateTime::local(2027, 4, 1), 100}};
    // A label is added when the month or the year changes: the second March of 2026 gets none, the
    // March of 2027 does.
    EXPECT_EQ(Reputation::monthLabels(points, l10n), (QStringList{"Mar", "Mar", "Apr"}));

    // The signed number is isolated (right to left "+5" must not read "5+") and the word takes
    // the plural form of its number.
    const struct {
        const char* language;
        // Zero carries no sign. Russian 21 takes the same form as 1, so testing for exactly one is
        // not enough to pick the plural.
        qint64 points;
        const char* text;
    } pointTexts[] = {
        {"en", 1, "\u2068+1\u2069 pt"},    {"en", -1, "\u2068-1\u2069 pt"},    {"en", 5, "\u2068+5\u2069 pts"},
        {"en", 0, "\u20680\u2069 pts"},    {"ru", 1, "\u2068+1\u2069 очко"},   {"ru", -3, "\u2068-3\u2069 очка"},
        {"ru", 5, "\u2068+5\u2069 очков"}, {"ru", 0, "\u20680\u2069 очков"},   {"ru", 21, "\u2068+21\u2069 очко"},
        {"de", 1, "\u2068+1\u2069 Pkt."},  {"el", 1, "\u2068+1\u2069 πόντος"}, {"el", 2, "\u2068+2\u2069 πόντοι"},
    };
    for (const auto& c : pointTexts) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(c.language)));
        EXPECT_EQ(Reputation::eventPointsText(c.points), QString::fromUtf8(c.text)) << c.language << " " << c.points;
    }
    EXPECT_FALSE(Reputation::isGain(0)) << "zero shows as a loss: red, downward";

    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    EXPECT_EQ(Reputation::eventTitle(event(1, nullptr, "checkin", "Old Town")),
              QStringLiteral("Чекин в квадрате \"\u2068Old Town\u2069\""))
        << "the chat's name is isolated: it keeps its own direction inside the sentence";
    // An event type without a text of its own is shown by its raw name.
    EXPECT_EQ(Reputation::eventTitle(event(1, nullptr, "new_kind")), QStringLiteral("new_kind"));
    // Local time again: 23:30 UTC is 00:30 on the next day in Berlin. A time that cannot be read
    // gives an empty text.
    EXPECT_EQ(Reputation::eventTimeText(QStringLiteral("2026-03-04T23:30:00Z")), QStringLiteral("00:30, 05.03.26"));
    EXPECT_EQ(Reputation::eventTimeText(QStringLiteral("yesterday")), QString());
}

TEST(ReputationPage, ScoreFollowsTheProfileEventsLoadAndAFailureCanBeRetried)
{
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the average below is the Russian text
    test::ProfileBlocHarness h;
    // Set up before anything is loaded; the page sees this user only after the load event at the
    // end of the test.
    h.repo->current = test::profileUser();
    bool fail = true;
    int fetches = 0;
    ReputationPage::Dependencies d;
    d.bloc = h.bloc;
    // The lambda runs for each fetch and reads fail at that moment, which lets the test change the
    // outcome between two loads. It holds references, so fail and fetches are declared before the
    // page and outlive it.
    d.fetchEvents = [&]() -> QCoro::Task<QList<ReputationEvent>> {
        ++fetches;
        return scriptedEvents(fail);
    };
    ReputationPage page(PageContext{}, std::move(d));
    page.resize(400, 800);
    page.show();
    // Checked before events are drained, while neither the profile nor the history has arrived.
    EXPECT_EQ(page.meter()->score(), 100) << "until the profile is loaded";
    drainEvents();
    ASSERT_EQ(page.mode(), QStringLiteral("error"));
    EXPECT_EQ(page.errorView()->message(), QStringLiteral("offline"));

    // Has to change before the click, because the retry reads it when it fetches.
    fail = false;
    QTest::mouseClick(page.errorView()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page.mode() == QLatin1String("content"); }));
    // One fetch on opening and one for the retry.
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(page.eventList()->events().size(), 2) << "an unreadable time keeps its row";
    // Only the readable +30 counts: 100 + 30 = 130. The -5 with the unreadable time does not lower
    // it.
    EXPECT_EQ(scores(page.chart()->points()), QList<qint64>{130}) << "but stays out of the chart";
    EXPECT_FALSE(page.noEventsLabel()->isVisible());

    // The meter follows the profile in the bloc, not the events: it now shows the user's 134 while
    // the chart's last value was 130.
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    EXPECT_EQ(page.meter()->score(), 134);
    EXPECT_EQ(page.averageLabel()->text(), QStringLiteral("Средняя репутация: 134 / 200"));
}
