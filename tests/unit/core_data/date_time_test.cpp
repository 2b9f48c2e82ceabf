// Runs under TZ=Europe/Berlin (CET +1, CEST +2 from the last Sunday of March to the last of October).
#include "core/errors/value_errors.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
// The base from which other expected instants are counted, by adding or subtracting hours and
// minutes.
constexpr qint64 kMay1st10Utc = 1714557600000;  // 2024-05-01T10:00:00Z in ms

qint64 ms(const char* text)
{
    return DateTime::parse(QString::fromUtf8(text)).millisecondsSinceEpoch();
}
}  // namespace

TEST(DateTimeParse, AcceptedFormsAndTheirZones)
{
    struct Case {
        const char* text;
        // An expectation of -1 marks a text that must be refused, in which case the zone flag is
        // not read. The real instant one millisecond before the epoch therefore cannot be listed.
        qint64 expectedMs;
        bool utc;
    };
    // An offset is subtracted to reach UTC: 10:00 at +02:00 is 08:00Z, two hours before the base,
    // and 10:00 at -01:30 is 11:30Z. A text with "Z" or an offset gives a UTC value. One without
    // either is local: 10:00 in May is 08:00Z, but in January it is 09:00Z, and midnight on 1 May
    // is 22:00Z the day before, twelve hours before the base.
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", kMay1st10Utc, true},
        {"2024-05-01t10:00:00z", -1, false},  // lower-case "t" is no separator
        {"2024-05-01T10:00:00z", kMay1st10Utc, true},
        {"20240501T100000Z", kMay1st10Utc, true},
        {"2024-05-01T10:00:00+02:00", kMay1st10Utc - 2 * 3600000, true},
        {"2024-05-01T10:00:00-0130", kMay1st10Utc + 90 * 60000, true},
        {"2024-05-01T10:00:00 +05", kMay1st10Utc - 5 * 3600000, true},
        {"2024-05-01T10:00:00.5 Z", kMay1st10Utc + 500, true},
        {"2024-05-01T10Z", kMay1st10Utc, true},
        {"2024-05-01T1000Z", kMay1st10Utc, true},
        {"2024-05-01 10:00", kMay1st10Utc - 2 * 3600000, false},  // CEST wall clock
        {"2024-05-01T10:00:00", kMay1st10Utc - 2 * 3600000, false},
        {"2024-01-15T10:00:00", 1705309200000, false},       // CET wall clock
        {"2024-05-01", kMay1st10Utc - 12 * 3600000, false},  // local midnight
        {"+002024-05-01T10:00:00Z", kMay1st10Utc, true},
        {"2023-13-01T00:00:00Z", 1704067200000, true},  // month 13 rolls over
        {"2024-02-30T00:00:00Z", 1709251200000, true},  // 30 Feb is 1 Mar
        {"2024-05-01T10:00:00,25Z", kMay1st10Utc + 250, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expectedMs == -1) {
            EXPECT_THROW(DateTime::parse(QString::fromUtf8(c.text)), FormatException);
            continue;
        }
        const DateTime d = DateTime::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(d.millisecondsSinceEpoch(), c.expectedMs);
        EXPECT_EQ(d.isUtc(), c.utc);
    }
}

TEST(DateTimeParse, FractionKeepsSixDigits)
{
    const DateTime d = DateTime::parse(QStringLiteral("2024-05-01T10:00:00.1234567899Z"));
    // Digits after the sixth are cut off, not rounded: .1234567899 gives 123456 and not 123457. A
    // shorter fraction is filled up on the right, so .1 is 100000 microseconds.
    EXPECT_EQ(d.microsecondsSinceEpoch(), kMay1st10Utc * 1000 + 123456);
    EXPECT_EQ(DateTime::parse(QStringLiteral("2024-05-01T10:00:00.1Z")).microsecondsSinceEpoch(),
              kMay1st10Utc * 1000 + 100000);
}

TEST(DateTimeParse, RejectsWithTheRuntimeTexts)
{
    for (const char* bad : {"yesterday", "", "2024-5-01", "2024-05-01T", "2024-05-01Z", "2024-05-01T10:00:00ZZ",
                            "2024-05-01T10:00:00+2", " 2024-05-01", "2024-05-01T10:00:00.Z", "１２３４-05-01",
                            // white space and line breaks around the text, on both parsing paths
                            "2024-05-01T10:00:00Z\n", "20240501T100000Z\n", "2024-05-01\n", "2024-05-01T10:00:00\n",
                            "2024-05-01T10:00:00+02:00\n", "2024-05-01T10:00:00Z\r\n", "2024-05-01T10:00:00Z ",
                            "2024-05-01 10:00 ", "\n2024-05-01", "2024-05-01\t"}) {
        SCOPED_TRACE(bad);
        try {
            DateTime::parse(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted";
        } catch (const FormatException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid date format"));
            // The source is the text exactly as it was passed in, including its blanks and line
            // breaks.
            EXPECT_EQ(e.source(), QString::fromUtf8(bad));
        }
    }
    try {
        // This text is well formed, but its instant is too large. The exception type is the same
        // as for bad text, so only the message tells them apart.
        DateTime::parse(QStringLiteral("+999999-01-01T00:00:00Z"));
        ADD_FAILURE() << "accepted";
    } catch (const FormatException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Time out of range"));
    }
    // The range ends exactly at ±8.64e15 ms.
    EXPECT_EQ(ms("+275760-09-13T00:00:00Z"), DateTime::kMaxMilliseconds);
    // The limit is 100 million days on either side of the epoch, and one millisecond more is
    // already refused.
    EXPECT_THROW(DateTime::parse(QStringLiteral("+275760-09-13T00:00:00.001Z")), FormatException);
    EXPECT_EQ(ms("-271821-04-20T00:00:00Z"), -DateTime::kMaxMilliseconds);
}

TEST(DateTime, EqualityNeedsSameInstantAndZone)
{
    const DateTime utc = DateTime::parse(QStringLiteral("2024-05-01T10:00:00Z"));
    const DateTime local = utc.toLocal();
    // Equality also compares the zone, so the same instant in UTC and in local form is not equal.
    // Code that only cares about the instant needs isAtSameMomentAs.
    EXPECT_NE(utc, local);
    EXPECT_TRUE(utc.isAtSameMomentAs(local));
    EXPECT_EQ(local, DateTime::parse(QStringLiteral("2024-05-01T12:00:00")));
    EXPECT_EQ(local.hour(), 12);
    EXPECT_EQ(utc.hour(), 10);
    // The offset belongs to the date and not to the zone as a whole: 7200 seconds in May and 3600
    // in January.
    EXPECT_EQ(local.timeZoneOffsetSeconds(), 7200);
    EXPECT_EQ(DateTime::parse(QStringLiteral("2024-01-01T12:00:00")).timeZoneOffsetSeconds(), 3600);
}

TEST(DateTime, MillisecondsFloorAndRange)
{
    // Rounding goes down and not towards zero. One microsecond before the epoch belongs to
    // millisecond -1, where plain integer division would give 0.
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(1999).millisecondsSinceEpoch(), 1);
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(DateTime::kMaxMilliseconds).millisecondsSinceEpoch(),
              DateTime::kMaxMilliseconds);
    try {
        // Going past the limit by number raises RangeError with the argument's name, while a text
        // past the limit raises FormatException.
        DateTime::fromMillisecondsSinceEpoch(DateTime::kMaxMilliseconds + 1);
        ADD_FAILURE() << "accepted";
    } catch (const RangeError& e) {
        EXPECT_EQ(e.name(), QStringLiteral("millisecondsSinceEpoch"));
    }
}

TEST(DateTime, IsoTextForms)
{
    // Three digits of fraction are printed even when they are zero, and six only when there are
    // microseconds. The "Z" appears for UTC values only.
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(kMay1st10Utc, true).toIso8601String(),
              QStringLiteral("2024-05-01T10:00:00.000Z"));
    EXPECT_EQ(DateTime::fromMillisecondsSinceEpoch(kMay1st10Utc).toIso8601String(),
              QStringLiteral("2024-05-01T12:00:00.000"));
    EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(kMay1st10Utc * 1000 + 123456, true).toIso8601String(),
              QStringLiteral("2024-05-01T10:00:00.123456Z"));
    // A year above 9999 gets a sign and six digits, while year -1 keeps four digits after its
    // sign.
    EXPECT_EQ(DateTime::utc(12345, 1, 2).toIso8601String(), QStringLiteral("+012345-01-02T00:00:00.000Z"));
    EXPECT_EQ(DateTime::utc(-1, 1, 2).toIso8601String(), QStringLiteral("-0001-01-02T00:00:00.000Z"));
    EXPECT_EQ(DateTime::utc(1969, 12, 31, 23, 59, 59, 999).toString(), QStringLiteral("1969-12-31 23:59:59.999Z"));
    // Local text reads back to the same local value.
    const DateTime d = DateTime::fromMicrosecondsSinceEpoch(kMay1st10Utc * 1000 + 7);
    // The 7 microseconds have to survive printing and parsing, as equality compares the full
    // precision.
    EXPECT_EQ(DateTime::parse(d.toIso8601String()), d);
}

TEST(DateTime, DaylightSavingEdgesResolveConsistently)
{
    // 2024-03-31 02:30 does not exist in Berlin; it lands after the change (03:30 CEST).
    const DateTime gap = DateTime::local(2024, 3, 31, 2, 30);
    // The missing 02:30 is read with the offset from before the change, +1, which gives 01:30Z.
    EXPECT_EQ(gap.toUtc(), DateTime::utc(2024, 3, 31, 1, 30));
    // 2024-10-27 02:30 happens twice; the earlier (CEST) one is taken.
    const DateTime twice = DateTime::local(2024, 10, 27, 2, 30);
    // The first 02:30 is at +2 and gives 00:30Z. The second one, at +1, would be 01:30Z.
    EXPECT_EQ(twice.toUtc(), DateTime::utc(2024, 10, 27, 0, 30));
    EXPECT_EQ(DateTime::local(2024, 10, 27, 4, 0).toUtc(), DateTime::utc(2024, 10, 27, 3, 0));
}

// Lord Howe Island moves its clocks by 30 minutes: +10:30, and +11 from the first Sunday of
// October (02:00 becomes 02:30) to the first Sunday of April (02:00 becomes 01:30).
TEST(DateTime, HalfHourDaylightSavingChangesResolveLikeOneHourOnes)
{
    struct ScopedZone {
        // The member initialiser runs before the constructor's body, so it saves the old zone
        // before TZ is overwritten. tzset makes the C library read the variable again, and the
        // destructor puts the old zone back however the test ends.
        QByteArray old = qgetenv("TZ");
        ScopedZone() { qputenv("TZ", "Australia/Lord_Howe"), tzset(); }
        ~ScopedZone() { qputenv("TZ", old), tzset(); }
    } zone;
    struct Case {
        const char* local;
        const char* utc;
    };
    // The skipped 02:15 less 10:30 is 15:45Z the day before. 02:45 less 11:00 is the same instant,
    // so two different local texts share one result.
    const Case cases[] = {
        {"2024-10-06T01:59:00", "2024-10-05T15:29:00.000Z"},
        {"2024-10-06T02:15:00", "2024-10-05T15:45:00.000Z"},  // skipped: read with +10:30
        {"2024-10-06T02:45:00", "2024-10-05T15:45:00.000Z"},  // just after the change: +11
        {"2024-10-06T03:15:00", "2024-10-05T16:15:00.000Z"},
        {"2024-04-07T01:45:00", "2024-04-06T14:45:00.000Z"},  // twice: the first (+11)
        {"2024-04-07T02:15:00", "2024-04-06T15:45:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        const DateTime t = DateTime::parse(QString::fromLatin1(c.local));
        EXPECT_EQ(t.toUtc().toIso8601String(), QString::fromLatin1(c.utc));
        // What is printed reads back as the same printed time.
        EXPECT_EQ(DateTime::parse(t.toIso8601String()).toIso8601String(), t.toIso8601String());
    }
}

TEST(DateTime, FieldsAndWeekday)
{
    const DateTime d = DateTime::local(2024, 5, 1, 23, 59, 58, 7, 9);
    EXPECT_EQ(d.year(), 2024);
    EXPECT_EQ(d.month(), 5);
    EXPECT_EQ(d.day(), 1);
    EXPECT_EQ(d.hour(), 23);
    EXPECT_EQ(d.minute(), 59);
    EXPECT_EQ(d.second(), 58);
    EXPECT_EQ(d.millisecond(), 7);
    EXPECT_EQ(d.microsecond(), 9);
    // Weekdays run from 1 for Monday to 7 for Sunday. The last of these dates lies before the
    // epoch, where a plain remainder of the day count would be negative.
    EXPECT_EQ(d.weekday(), 3);  // Wednesday
    EXPECT_EQ(DateTime::utc(1970, 1, 1).weekday(), 4);
    EXPECT_EQ(DateTime::utc(1969, 12, 28).weekday(), 7);
    // QDateTime holds milliseconds, so the 9 microseconds are lost on the way.
    EXPECT_EQ(d.toQDateTime().toString(Qt::ISODateWithMs), QStringLiteral("2024-05-01T23:59:58.007"));
}

TEST(Clock, FixedClockDrivesNow)
{
    const DateTime at = DateTime::utc(2024, 5, 1, 10);
    {
        ScopedFixedClock clock(at);
        // now() gives a local value, so the expected one is converted first, or the zones would
        // differ and the comparison fail.
        EXPECT_EQ(DateTime::now(), at.toLocal());
        clock.clock().advanceMicroseconds(5);
        EXPECT_EQ(DateTime::now().microsecondsSinceEpoch(), at.microsecondsSinceEpoch() + 5);
    }
    // Leaving the block removes the fixed clock, so now() must again give the real time, which is
    // later than the base instant.
    EXPECT_GT(DateTime::now().millisecondsSinceEpoch(), kMay1st10Utc);
}
