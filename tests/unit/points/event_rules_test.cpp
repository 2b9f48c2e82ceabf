// Event rules, each a table: the creation form, the dates, the cards, the QR sheet and the scanner.
#include "presentation/pages/points/event_rules.h"
#include "presentation/widgets/qr_code_view.h"
#include "camera_code_scanner.h"
#include "qr_image_decoder.h"

#include <QCoreApplication>
#include <QPainter>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>
#include <gtest/gtest.h>

#include <cstring>

using namespace zelmo;

namespace {

// Builds a moment in June 2026 in local time, so at(10, 13) is 13:00 on the 10th. Fixed dates keep
// the tests independent of the real clock.
DateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return DateTime::fromQDateTime(QDateTime(QDate(2026, 6, day), QTime(hour, minute, second), Qt::LocalTime));
}

// Builds an event without start or end times. The status is passed on as plain text, so a test can
// also give one that the client does not know.
Event event(const char* status, qint64 participants, qint64 max, bool member, bool participated)
{
    Event::Data d;
    d.id = 42;
    d.status = QString::fromLatin1(status);
    d.participantsCount = participants;
    d.maxParticipants = max;
    d.isChatMember = member;
    d.hasParticipated = participated;
    return Event(d);
}

}  // namespace

TEST(EventRules, FormFields)
{
    // Each text goes through both validators, which differ in range: a reward may be 0 to 10000, a
    // participant count 1 to 100. So "0" is a valid reward but a missing count, and "101" a valid
    // reward but a count over the limit.
    struct Case {
        const char* text;
        EventFieldError reward, max;
    } cases[] = {
        {"0", EventFieldError::none, EventFieldError::maxRequired},
        {"5", EventFieldError::none, EventFieldError::none},
        {"100", EventFieldError::none, EventFieldError::none},
        {"101", EventFieldError::none, EventFieldError::maxLimit},
        {"-1", EventFieldError::rewardInvalid, EventFieldError::maxRequired},
        {"", EventFieldError::rewardInvalid, EventFieldError::maxRequired},
        {"abc", EventFieldError::rewardInvalid, EventFieldError::maxRequired},
        {"1.5", EventFieldError::rewardInvalid, EventFieldError::maxRequired},
        {"10000", EventFieldError::none, EventFieldError::maxLimit},
        {"10001", EventFieldError::rewardTooLarge, EventFieldError::maxLimit},
        // More digits than a number holds: a number all the same, too large rather than no number.
        {"99999999999999999999", EventFieldError::rewardTooLarge, EventFieldError::maxRequired},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateEventReward(QString::fromLatin1(c.text)), c.reward) << c.text;
        EXPECT_EQ(validateEventMaxParticipants(QString::fromLatin1(c.text)), c.max) << c.text;
    }
    // The title is judged after trimming, so spaces alone count as no title.
    EXPECT_EQ(validateEventTitle(QStringLiteral("  ")), EventFieldError::titleRequired);
    EXPECT_EQ(validateEventTitle(QStringLiteral(" Coffee ")), EventFieldError::none);
    // Reward times participants: 5 × 20 = 100. An empty reward gives 0 below, so the total can be
    // shown while the form is still being filled in.
    EXPECT_EQ(eventBankTotal(QStringLiteral("5"), QStringLiteral("20")), 100);
    EXPECT_EQ(eventBankTotal(QStringLiteral("0"), QStringLiteral("20")), 0);
    EXPECT_EQ(eventBankTotal(QString(), QStringLiteral("20")), 0);
}

TEST(EventRules, DatesWithAFixedNow)
{
    // Noon on the 10th is handed in as the current time, and the expected dates below are counted
    // from it.
    const DateTime now = at(10, 12);
    // With no start chosen yet, one hour from now is suggested.
    EXPECT_EQ(suggestedEventStart(std::nullopt, now), at(10, 13));
    // The end is suggested three hours after the start, or after now while there is no start:
    // 12:00 gives 15:00, and a start at 9:00 on the 11th gives 12:00 that day.
    EXPECT_EQ(suggestedEventEnd(std::nullopt, std::nullopt, now), at(10, 15));
    EXPECT_EQ(suggestedEventEnd(std::nullopt, at(11, 9), now), at(11, 12));
    // An end that was already chosen is returned as it is, and the three hours are not applied.
    EXPECT_EQ(suggestedEventEnd(at(12, 9), at(11, 9), now), at(12, 9));
    // The new start comes first and the present end second. The end on the 11th would lie before
    // the start on the 12th, so it becomes the start plus one hour.
    EXPECT_EQ(endAfterNewStart(at(12, 9), at(11, 9)), std::optional<DateTime>(at(12, 10))) << "moved past the start";
    EXPECT_EQ(endAfterNewStart(at(10, 9), at(11, 9)), std::optional<DateTime>(at(11, 9))) << "kept";

    // A missing date is reported before any comparison is made. An end equal to its start passes,
    // and a start in the past is fine as long as the end is still ahead: with now at 12:00, an end
    // at 11:59 fails and one at 12:01 passes.
    struct Case {
        std::optional<DateTime> start, end;
        EventDatesCheck expected;
    } cases[] = {
        {std::nullopt, at(11, 9), EventDatesCheck::selectDates},
        {at(11, 9), std::nullopt, EventDatesCheck::selectDates},
        {at(11, 9), at(11, 8), EventDatesCheck::endBeforeStart},
        {at(11, 9), at(11, 9), EventDatesCheck::ok},
        {at(9, 9), at(10, 11, 59), EventDatesCheck::endInPast},
        {at(9, 9), at(10, 12, 1), EventDatesCheck::ok},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkEventDates(c.start, c.end, now), c.expected);
}

TEST(EventRules, CardControlsInTheirPrecedence)
{
    // The rows pin the order of the checks where several answers would fit. In the first the event
    // is full at 10 of 10 and the user has taken part, and having taken part wins. An owner gets
    // no control even as a member with room, and an event that is not active offers none.
    struct Case {
        const char* what;
        Event e;
        bool owner;
        EventParticipation expected;
    } cases[] = {
        {"took part, even when full", event("active", 10, 10, true, true), false,
         EventParticipation::alreadyParticipated},
        {"full, even for a member", event("active", 10, 10, true, false), false, EventParticipation::full},
        {"not a member", event("active", 3, 10, false, false), false, EventParticipation::joinChatFirst},
        {"member with room", event("active", 3, 10, true, false), false, EventParticipation::getQr},
        {"the owner", event("active", 3, 10, true, false), true, EventParticipation::none},
        {"upcoming", event("upcoming", 0, 10, true, false), false, EventParticipation::none},
        {"completed", event("completed", 0, 10, true, false), false, EventParticipation::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventParticipation(c.e, c.owner), c.expected) << c.what;
    // Deleting takes both being the owner and an event that is not completed; the next two lines
    // each break one of these conditions.
    EXPECT_TRUE(canDeleteEvent(event("upcoming", 0, 1, true, false), true));
    EXPECT_FALSE(canDeleteEvent(event("completed", 0, 1, true, false), true));
    EXPECT_FALSE(canDeleteEvent(event("active", 0, 1, true, false), false));
    EXPECT_STREQ(eventStatusStyle(QStringLiteral("active")).message, "eventStatusActive");
    // A status without a style of its own falls back to the completed one.
    EXPECT_STREQ(eventStatusStyle(QStringLiteral("cancelled")).message, "eventStatusCompleted");
    // Day, month, hour and minute are padded to two digits, and the year is left out.
    EXPECT_EQ(formatEventTime(at(3, 7, 5)), QStringLiteral("03.06 07:05"));
}

// The server's word moves on with the clock, never back; what the client does not know stays.
TEST(EventRules, StatusesFollowTheClockForward)
{
    // Fills in the times that event() leaves unset, by changing a copy of its data and building a
    // new Event from it. Both hours are on the 10th.
    const auto timed = [](const char* status, int startHour, int endHour) {
        Event::Data d = event(status, 0, 10, true, false).data();
        d.startsAt = at(10, startHour);
        d.endsAt = at(10, endHour);
        return Event(d);
    };
    // Start and end both belong to the later status: at exactly 12:00 the event is active and at
    // exactly 14:00 completed. A status from the server that is ahead of the clock is kept, and an
    // unknown one stays even after the end.
    struct Case {
        const char* what;
        Event e;
        DateTime now;
        const char* expected;
    } cases[] = {
        {"before the start", timed("upcoming", 12, 14), at(10, 11, 59, 59), "upcoming"},
        {"at the start", timed("upcoming", 12, 14), at(10, 12), "active"},
        {"at the end", timed("upcoming", 12, 14), at(10, 14), "completed"},
        {"the server's active before the start", timed("active", 12, 14), at(10, 11), "active"},
        {"the server's completed before the end", timed("completed", 12, 14), at(10, 13), "completed"},
        {"a status the client does not know", timed("cancelled", 12, 14), at(10, 15), "cancelled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventStatusAt(c.e, c.now), QString::fromLatin1(c.expected)) << c.what;

    // The completed event has times later than the others, so it would show up in the results
    // below if its times were counted.
    const QList<Event> events{timed("upcoming", 12, 14), timed("active", 9, 13), timed("completed", 15, 16)};
    // The candidates are 12:00 and 14:00 from the first event and 13:00 from the second, whose
    // start at 9:00 has passed.
    EXPECT_EQ(nextEventStatusChange(events, at(10, 10)), std::optional<DateTime>(at(10, 12)));
    // Only moments strictly after now count. Returning 12:00 again at 12:00 would make a timer set
    // from this fire at once, over and over.
    EXPECT_EQ(nextEventStatusChange(events, at(10, 12)), std::optional<DateTime>(at(10, 13)));
    EXPECT_EQ(nextEventStatusChange(events, at(10, 13)), std::optional<DateTime>(at(10, 14)));
    EXPECT_EQ(nextEventStatusChange(events, at(10, 14)), std::nullopt) << "the completed one waits for nothing";
}

TEST(EventRules, CountdownClampsAndTurnsRedAtTen)
{
    const DateTime now = at(10, 12);
    // More than a minute is shown as 60, however far off the expiry is.
    EXPECT_EQ(qrSecondsLeft(now.addSeconds(90), now), 60);
    EXPECT_EQ(qrSecondsLeft(now.addMilliseconds(10'999), now), 10) << "truncated";
    // An expiry in the past gives 0 rather than a negative count, and so does a missing one.
    EXPECT_EQ(qrSecondsLeft(now.addSeconds(-5), now), 0);
    EXPECT_EQ(qrSecondsLeft(std::nullopt, now), 0);
    // The limit itself is urgent: 10 is red, 11 is not.
    EXPECT_TRUE(qrCountdownUrgent(10));
    EXPECT_FALSE(qrCountdownUrgent(11));
}

TEST(EventRules, TokenRequestsNeverOverlapNorRepeatFasterThanTheInterval)
{
    // The interval is in milliseconds, and the current time is an argument of each call, so the
    // test needs no waiting.
    QrTokenThrottle throttle(5000);
    EXPECT_TRUE(throttle.mayRequest(0));
    throttle.started(0);
    EXPECT_FALSE(throttle.mayRequest(1000)) << "one in flight";
    // Ends the request in flight, but the interval still runs from its start at 0: 4999 is too
    // early and 5000 is allowed.
    throttle.finished();
    EXPECT_FALSE(throttle.mayRequest(4999));
    // The answer is the absolute time 0 + 5000, not the 3800 still to wait.
    EXPECT_EQ(throttle.nextAllowedMs(1200), 5000);
    EXPECT_TRUE(throttle.mayRequest(5000));
}

TEST(EventRules, TheScannerKeepsTheFirstCodeOnly)
{
    ScannedCodeFilter filter;
    // The empty text must not use up the filter, or the real code after it would be refused.
    EXPECT_FALSE(filter.accept(QString())) << "an empty detection is no code";
    EXPECT_TRUE(filter.accept(QStringLiteral("2.abc")));
    EXPECT_FALSE(filter.accept(QStringLiteral("2.abc")));
    // A different code is refused too, as the filter closes after the first one it accepts instead
    // of comparing texts.
    EXPECT_FALSE(filter.accept(QStringLiteral("3.def")));
    EXPECT_TRUE(filter.handled());
}

TEST(EventRules, ACodeDrawnByTheSheetReadsBackAsItsText)
{
    // The second text holds accented letters, Cyrillic and an emoji, so it reads back only if
    // drawing and decoding agree on the text encoding.
    for (const QString& token : {QStringLiteral("2.q0Lx-AbCdEfGhIjKl"), QStringLiteral("Ünïcödé токен 🎉")}) {
        const QImage modules = qrCodeImage(token);
        ASSERT_FALSE(modules.isNull());
        // As shown: 220 pixels on white.
        const QImage shown = modules.scaled(220, 220, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_EQ(decodeQrCode(shown), std::optional<QString>(token));
    }
    EXPECT_EQ(decodeQrCode(QImage(100, 100, QImage::Format_RGB32)), std::nullopt);
}

// The camera path with the camera replaced: frames pushed into the video sink the camera would
// fill are shown and read, and a frame without a code reads nothing. Each decode is awaited to its
// end (it runs on the shared pool) and its answer delivered, so a slow run only takes longer.
TEST(EventRules, CameraFramesAreShownAndTheirCodeIsRead)
{
    // Turns a picture into a video frame. ARGB32 pixels lie in memory as blue, green, red, alpha
    // on a little-endian machine, which is the order BGRA8888 expects.
    auto frameOf = [](const QImage& picture) {
        const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
        QVideoFrame frame(QVideoFrameFormat(argb.size(), QVideoFrameFormat::Format_BGRA8888));
        // The pixels can be reached only while the frame is mapped. The check is an EXPECT because
        // an ASSERT returns without a value, which a lambda returning a frame cannot do.
        EXPECT_TRUE(frame.map(QVideoFrame::WriteOnly));
        // Copied row by row, as the frame may pad its rows and have a different stride from the
        // image.
        for (int y = 0; y < argb.height(); ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), argb.constScanLine(y), size_t(argb.width()) * 4);
        frame.unmap();
        return frame;
    };
    // The order matters: the pool must be idle before the posted events are sent, or an answer
    // posted later would be missed.
    const auto decodeDone = [] {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    };
    QVideoSink sink;
    QList<QImage> shown;
    QStringList codes;
    CameraCallbacks callbacks;
    // The callbacks refer to the local lists by reference. The lists are declared before the
    // reader, so they are destroyed after it.
    callbacks.frame = [&](const QImage& image) { shown << image; };
    callbacks.code = [&](const QString& code) { codes << code; };
    VideoFrameCodeReader reader(&sink, callbacks);

    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    sink.setVideoFrame(frameOf(blank));
    // Checked before any events are sent: the frame is shown during setVideoFrame itself, and only
    // the reading of the code is left to the pool.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().size(), QSize(320, 240));
    // Finishing this decode before the second frame is sent means that a code found later can come
    // only from the second picture.
    decodeDone();
    EXPECT_TRUE(codes.isEmpty());

    QImage picture(480, 360, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The 220 pixel code is centred, (480 - 220) / 2 = 130 and (360 - 220) / 2 = 70, which leaves
    // white around it. The temporary painter ends with this statement, so the picture is complete
    // before it is converted.
    QPainter(&picture).drawImage(QRect(130, 70, 220, 220), qrCodeImage(QStringLiteral("2.camera-token")));
    sink.setVideoFrame(frameOf(picture));
    EXPECT_EQ(shown.size(), 2);
    decodeDone();
    EXPECT_EQ(codes, QStringList{QStringLiteral("2.camera-token")});
}

TEST(EventRules, ATypedTimeOfDayIsReadAsTyped)
{
    // The colon may be left out when all four digits are typed, and spaces around the time are
    // ignored. With a colon the hour may have one digit, but the minutes need two, so "1:5" is
    // refused rather than guessed. Seconds and values past 23:59 give no time.
    const struct {
        const char* text;
        std::optional<QTime> time;
    } cases[] = {
        {"10:00", QTime(10, 0)}, {"9:30", QTime(9, 30)},     {"0930", QTime(9, 30)},  {" 23:59 ", QTime(23, 59)},
        {"00:00", QTime(0, 0)},  {"24:00", std::nullopt},    {"12:60", std::nullopt}, {"1:5", std::nullopt},
        {"", std::nullopt},      {"10:00:00", std::nullopt}, {"ab:cd", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTypedTime(QString::fromLatin1(c.text)), c.time) << c.text;
}
