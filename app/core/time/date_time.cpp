/*
 * Converts between microseconds since the epoch, calendar fields and text. Fields and parsed text
 * meet in brokenDownToValue(), which rolls over excess values, resolves local time to an instant
 * and checks the range. In the other direction, fields() shifts the instant by its zone offset and
 * splits it, and the getters and both text forms build on that. Division rounds down throughout
 * the calendar code, so instants before 1970 work like later ones. Local results depend on the
 * process's time zone, which is loaded before the first lookup.
 */
#include "core/time/date_time.h"

#include "core/errors/value_errors.h"
#include "core/time/clock.h"

#include <QRegularExpression>

#include <ctime>
#include <mutex>

namespace zelmo {

namespace {
constexpr qint64 kUsPerMs = 1000;
constexpr qint64 kUsPerSecond = 1'000'000;
constexpr qint64 kUsPerMinute = 60 * kUsPerSecond;
constexpr qint64 kUsPerHour = 60 * kUsPerMinute;
constexpr qint64 kUsPerDay = 24 * kUsPerHour;

// C++ division rounds toward zero, so an inexact quotient of operands with different signs is
// lowered by one: -1 / 1000 gives 0 and becomes -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// For a positive b the result lies in 0..b-1, even when a is negative: floorMod(-1, 12) is 11.
qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    // Years are counted from March, which puts the leap day at the end and keeps the month formula
    // regular. January and February therefore belong to the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year is 1969, so era is 4, yoe 369, doy 306 and doe 135080. 4 * 146097 +
    // 135080 is 719468, and the subtraction leaves day 0.
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil(), again with years that start in March. Day 0 gives doe 135080,
// yoe 369, doy 306 and mp 10, which come out as day 1, month 1 and, after the January correction,
// year 1970.
void civilFromDays(qint64 z, qint64& y, int& m, int& d)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // The divisions take out the leap days before dividing by 365; otherwise the last days of a
    // year could be counted into the next one.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// localtime_r() need not load the zone itself, and `timezone` has no proper value before tzset().
// call_once lets several threads arrive here first together.
void ensureZoneLoaded()
{
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });
}

// Offset of local time from UTC at an instant, in seconds.
qint64 localOffsetSeconds(qint64 us)
{
    ensureZoneLoaded();
    // Rounding down keeps an instant just before the epoch in its own second: -1 µs belongs to
    // second -1, not 0.
    const time_t t = time_t(floorDiv(us, kUsPerSecond));
    struct tm tm {};
    // An instant the platform cannot convert is treated as having no offset, so it reads as UTC.
    if (!localtime_r(&t, &tm))
        return 0;
    return tm.tm_gmtoff;
}

// The zone's standard offset (east positive), as the platform reports it.
qint64 standardOffsetSeconds()
{
    ensureZoneLoaded();
    // `timezone` counts seconds west of UTC, hence the sign change: one hour east is stored as
    // -3600 and returned as 3600.
    return -qint64(timezone);
}

// The instant a local wall-clock time (given as if it were UTC) names. Around a change of
// offset the one in force before the change wins: a repeated time is its first occurrence, a
// skipped time is read with the earlier offset (02:30 in a one-hour gap is 03:30). Found from
// the offsets a day either side, so a change of any size resolves (a fixed one-hour step
// misreads the times just after a 30-minute change).
qint64 localWallClockToUtc(qint64 wallUs)
{
    // This need not be exact. It only has to be close enough for the probes a day earlier and
    // later to fall on either side of a nearby change.
    const qint64 guess = wallUs - standardOffsetSeconds() * kUsPerSecond;
    const qint64 before = localOffsetSeconds(guess - kUsPerDay);
    const qint64 after = localOffsetSeconds(guess + kUsPerDay);
    // An offset holds when the instant it produces really has that offset.
    const auto holds = [wallUs](qint64 offset) { return localOffsetSeconds(wallUs - offset * kUsPerSecond) == offset; };
    // Take clocks going from +1 h to +2 h at 02:00. For 04:00 only the later offset holds, so it
    // is used. For 02:30 neither holds, so the last return applies +1 h and gives 01:30 UTC, which
    // displays as 03:30.
    if (before != after && !holds(before) && holds(after))
        return wallUs - after * kUsPerSecond;
    // Both probes agree but the offset between them differs, as when two changes lie within the
    // two days. The offset at the instant first found is used instead.
    if (before == after && !holds(before))
        return wallUs - localOffsetSeconds(wallUs - before * kUsPerSecond) * kUsPerSecond;
    return wallUs - before * kUsPerSecond;
}

// Wall-clock fields to microseconds since the epoch; nothing when out of range.
std::optional<qint64> brokenDownToValue(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                                        qint64 second, qint64 ms, qint64 us, bool isUtc)
{
    // Field values come from at most a few digits or from callers; reject what cannot be a date
    // before any arithmetic can overflow.
    constexpr qint64 kFieldLimit = 1'000'000'000;
    for (qint64 f : {year, month, day, hour, minute, second, ms, us})
        if (f > kFieldLimit || f < -kFieldLimit)
            return std::nullopt;
    const qint64 m0 = month - 1;
    // Only the month needs normalizing before the day count. Month 0 of 2024 has m0 = -1, which
    // gives year 2023 and month 12.
    year += floorDiv(m0, 12);
    const qint64 m = floorMod(m0, 12) + 1;
    // Days are added to the first of the month, so 31 April becomes 1 May and day 0 the last day
    // of the month before. A year near the field limit would overflow 64 bits once turned into
    // microseconds, hence __int128.
    const __int128 days = __int128(daysFromCivil(year, m, 1)) + (day - 1);
    __int128 value = days * kUsPerDay + __int128(hour) * kUsPerHour + __int128(minute) * kUsPerMinute +
                     __int128(second) * kUsPerSecond + __int128(ms) * kUsPerMs + us;
    // Two days of slack covers any zone offset.
    const __int128 slack = 2 * __int128(kUsPerDay);
    // This must come before the casts to qint64 below, which would otherwise cut off large values.
    // The exact limit can be tested only on the final instant, after the zone offset is applied.
    if (value > DateTime::kMaxMicroseconds + slack || value < -DateTime::kMaxMicroseconds - slack)
        return std::nullopt;
    if (!isUtc)
        value = localWallClockToUtc(qint64(value));
    if (value > DateTime::kMaxMicroseconds || value < -DateTime::kMaxMicroseconds)
        return std::nullopt;
    return qint64(value);
}

[[noreturn]] void throwRange(const char* name, qint64 value, qint64 limit)
{
    throw RangeError(
        QStringLiteral("Invalid value: Not in inclusive range %1..%2: %3").arg(-limit).arg(limit).arg(value),
        QLatin1String(name));
}

// ASCII digits only, unlike QChar::isDigit(), because the callers compute values by subtracting
// '0'.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The caller must already have checked that the range lies in the text and holds only digits;
// nothing is tested here.
qint64 digitsValue(const QString& s, qsizetype from, qsizetype count)
{
    qint64 v = 0;
    for (qsizetype i = from; i < from + count; ++i)
        v = v * 10 + (s.at(i).unicode() - '0');
    return v;
}

// Fields as written, not checked for calendar range: month 13 passes through and rolls over later.
// The zone's hours and minutes are magnitudes with the sign kept apart, so "-00:30" does not lose
// its minus.
struct Parsed {
    qint64 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, micro = 0;
    bool hasZone = false;
    int tzSign = 0;  // 0: "Z"
    qint64 tzHours = 0, tzMinutes = 0;
};

// Up to six fraction digits count; later digits are ignored.
qint64 fractionMicros(const QString& s, qsizetype from, qsizetype count)
{
    // Missing digits count as zeros on the right: "5" gives 500000 and "1234567" gives 123456.
    qint64 r = 0;
    for (int i = 0; i < 6; ++i) {
        r *= 10;
        if (i < count)
            r += s.at(from + i).unicode() - '0';
    }
    return r;
}

// The usual "2024-05-01T10:00:00.123Z" shapes without backtracking; nullopt means "ask the
// full pattern", never "invalid".
std::optional<Parsed> parseCommon(const QString& s)
{
    const qsizetype n = s.size();
    auto digitsAt = [&](qsizetype at, qsizetype count) {
        // The length test comes first, so callers may ask about positions past the end.
        if (at + count > n)
            return false;
        for (qsizetype i = at; i < at + count; ++i)
            if (!isDigit(s.at(i)))
                return false;
        return true;
    };
    if (n < 10 || !digitsAt(0, 4) || s.at(4) != u'-' || !digitsAt(5, 2) || s.at(7) != u'-' || !digitsAt(8, 2))
        return std::nullopt;
    Parsed p;
    p.year = digitsValue(s, 0, 4);
    p.month = digitsValue(s, 5, 2);
    p.day = digitsValue(s, 8, 2);
    if (n == 10)
        return p;
    // The n < 19 test has to stand before the direct reads at 13 and 16, which would otherwise run
    // past a short text.
    if ((s.at(10) != u'T' && s.at(10) != u' ') || !digitsAt(11, 2) || n < 19 || s.at(13) != u':' || !digitsAt(14, 2) ||
        s.at(16) != u':' || !digitsAt(17, 2))
        return std::nullopt;
    p.hour = digitsValue(s, 11, 2);
    p.minute = digitsValue(s, 14, 2);
    p.second = digitsValue(s, 17, 2);
    qsizetype i = 19;
    if (i < n && (s.at(i) == u'.' || s.at(i) == u',')) {
        qsizetype j = i + 1;
        while (j < n && isDigit(s.at(j)))
            ++j;
        if (j == i + 1)
            return std::nullopt;
        p.micro = fractionMicros(s, i + 1, j - i - 1);
        i = j;
    }
    if (i == n)
        return p;
    const QChar z = s.at(i);
    if ((z == u'Z' || z == u'z') && i + 1 == n) {
        p.hasZone = true;
        return p;
    }
    if ((z == u'+' || z == u'-') && digitsAt(i + 1, 2)) {
        p.hasZone = true;
        p.tzSign = z == u'-' ? -1 : 1;
        p.tzHours = digitsValue(s, i + 1, 2);
        // Characters left after the sign and two hour digits: 0 for "+02", 2 for "+0230" and 3 for
        // "+02:30". Other lengths go to the full pattern.
        const qsizetype rest = n - (i + 3);
        if (rest == 0)
            return p;
        if (rest == 2 && digitsAt(i + 3, 2)) {
            p.tzMinutes = digitsValue(s, i + 3, 2);
            return p;
        }
        if (rest == 3 && s.at(i + 3) == u':' && digitsAt(i + 4, 2)) {
            p.tzMinutes = digitsValue(s, i + 4, 2);
            return p;
        }
    }
    return std::nullopt;
}

// Also takes the compact and shortened shapes, such as "20240501T1000", signed years of up to six
// digits and a space before the zone.
std::optional<Parsed> parseFull(const QString& s)
{
    // Anchored at both ends exactly: "$" alone would also accept a final line break.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"
                       "(?:[ T]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?"
                       "( ?[zZ]| ?([-+])([0-9][0-9])(?::?([0-9][0-9]))?)?)?")));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    // A group that took no part in the match captures empty text and counts as 0, so "2024-05-01
    // 10" means 10:00:00.
    auto num = [&](int group) {
        const QString t = m.captured(group);
        if (t.isEmpty())
            return qint64(0);
        qint64 v = 0;
        bool neg = false;
        for (QChar c : t) {
            if (c == u'-')
                neg = true;
            else if (c != u'+')
                v = v * 10 + (c.unicode() - '0');
        }
        return neg ? -v : v;
    };
    Parsed p;
    p.year = num(1);
    p.month = num(2);
    p.day = num(3);
    p.hour = num(4);
    p.minute = num(5);
    p.second = num(6);
    // The fraction is read in place rather than through num(), since its digit count is unlimited
    // and could overflow.
    if (m.capturedLength(7) > 0)
        p.micro = fractionMicros(s, m.capturedStart(7), m.capturedLength(7));
    if (m.capturedLength(8) > 0) {
        p.hasZone = true;
        // Group 8 without group 9 is a "Z", for which tzSign stays 0 and no offset is applied.
        if (m.capturedLength(9) > 0) {
            p.tzSign = m.captured(9) == QLatin1String("-") ? -1 : 1;
            p.tzHours = num(10);
            p.tzMinutes = num(11);
        }
    }
    return p;
}
}  // namespace

struct DateTime::Fields {
    qint64 year;
    int month, day, hour, minute, second, millisecond, microsecond, weekday;
};

DateTime DateTime::fromMicrosecondsSinceEpoch(qint64 us, bool isUtc)
{
    if (us > kMaxMicroseconds || us < -kMaxMicroseconds)
        throwRange("microsecondsSinceEpoch", us, kMaxMicroseconds);
    return DateTime(us, isUtc);
}

DateTime DateTime::fromMillisecondsSinceEpoch(qint64 ms, bool isUtc)
{
    // Checked before the multiplication, so the product stays within kMaxMicroseconds and cannot
    // overflow.
    if (ms > kMaxMilliseconds || ms < -kMaxMilliseconds)
        throwRange("millisecondsSinceEpoch", ms, kMaxMilliseconds);
    return DateTime(ms * kUsPerMs, isUtc);
}

DateTime DateTime::now()
{
    return DateTime(Clock::current().nowMicroseconds(), false);
}

DateTime DateTime::local(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                         qint64 millisecond, qint64 microsecond)
{
    auto v = brokenDownToValue(year, month, day, hour, minute, second, millisecond, microsecond, false);
    if (!v)
        throw RangeError(QStringLiteral("Time out of range"));
    return DateTime(*v, false);
}

DateTime DateTime::utc(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second,
                       qint64 millisecond, qint64 microsecond)
{
    auto v = brokenDownToValue(year, month, day, hour, minute, second, millisecond, microsecond, true);
    if (!v)
        throw RangeError(QStringLiteral("Time out of range"));
    return DateTime(*v, true);
}

DateTime DateTime::parse(const QString& text)
{
    std::optional<Parsed> p = parseCommon(text);
    if (!p)
        p = parseFull(text);
    if (!p)
        throw FormatException(QStringLiteral("Invalid date format"), text);
    qint64 minute = p->minute;
    // The offset is moved into the minutes, which may then be negative or exceed 59. "10:00+02:00"
    // gives hour 10 and minute -120, which sum to 08:00 UTC.
    if (p->tzSign != 0)
        minute -= p->tzSign * (p->tzHours * 60 + p->tzMinutes);
    auto v = brokenDownToValue(p->year, p->month, p->day, p->hour, minute, p->second, p->micro / 1000, p->micro % 1000,
                               p->hasZone);
    // Raised as FormatException, not RangeError, so tryParse(), which catches only that type,
    // returns nullopt here too.
    if (!v)
        throw FormatException(QStringLiteral("Time out of range"), text);
    return DateTime(*v, p->hasZone);
}

std::optional<DateTime> DateTime::tryParse(const QString& text)
{
    try {
        return parse(text);
    } catch (const FormatException&) {
        return std::nullopt;
    }
}

DateTime DateTime::fromQDateTime(const QDateTime& dt)
{
    // The instant is kept, but any time spec other than Qt::UTC, including a fixed offset, becomes
    // local time.
    return fromMillisecondsSinceEpoch(dt.toMSecsSinceEpoch(), dt.timeSpec() == Qt::UTC);
}

qint64 DateTime::millisecondsSinceEpoch() const
{
    return floorDiv(m_us, kUsPerMs);
}

qint64 DateTime::timeZoneOffsetSeconds() const
{
    // Looked up for this instant, so one zone can give different offsets in summer and winter.
    return m_utc ? 0 : localOffsetSeconds(m_us);
}

DateTime::Fields DateTime::fields() const
{
    // Once shifted by the offset, local time can be split with the same arithmetic as UTC. The
    // valid range leaves enough room in 64 bits for this sum.
    const qint64 wall = m_us + timeZoneOffsetSeconds() * kUsPerSecond;
    const qint64 days = floorDiv(wall, kUsPerDay);
    // Since days is rounded down, this is never negative. At -1 µs in UTC, days is -1 and inDay is
    // 86399999999, which reads as 1969-12-31 23:59:59.999999.
    const qint64 inDay = wall - days * kUsPerDay;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = int(inDay / kUsPerHour);
    f.minute = int(inDay / kUsPerMinute % 60);
    f.second = int(inDay / kUsPerSecond % 60);
    f.millisecond = int(inDay / kUsPerMs % 1000);
    f.microsecond = int(inDay % 1000);
    f.weekday = int(floorMod(days + 3, 7)) + 1;  // 1970-01-01 was a Thursday
    return f;
}

// This and the other field getters repeat the whole conversion, including the zone lookup for
// local values. Code that needs several fields does better with one call to fields(), as the text
// methods do.
qint64 DateTime::year() const
{
    return fields().year;
}
int DateTime::month() const
{
    return fields().month;
}
int DateTime::day() const
{
    return fields().day;
}
int DateTime::hour() const
{
    return fields().hour;
}
int DateTime::minute() const
{
    return fields().minute;
}
int DateTime::second() const
{
    return fields().second;
}
int DateTime::millisecond() const
{
    return fields().millisecond;
}
int DateTime::microsecond() const
{
    return fields().microsecond;
}
int DateTime::weekday() const
{
    return fields().weekday;
}

DateTime DateTime::addMicroseconds(qint64 us) const
{
    qint64 result = 0;
    // Overflow is tested first, because a wrapped sum could land inside the valid range and pass
    // the other two tests.
    if (__builtin_add_overflow(m_us, us, &result) || result > kMaxMicroseconds || result < -kMaxMicroseconds)
        throw RangeError(QStringLiteral("Time out of range"));
    return DateTime(result, m_utc);
}

namespace {
// The width is a minimum: longer numbers are not cut. Callers pass non-negative values and write
// any minus sign themselves.
QString pad(qint64 v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

QString yearText(qint64 y)
{
    const qint64 a = y < 0 ? -y : y;
    if (y >= -9999 && y <= 9999)
        return (y < 0 ? QStringLiteral("-") : QString()) + pad(a, 4);
    // Wider years get a sign and six digits, a form parseFull() reads back: 12345 becomes
    // "+012345", while -44 above becomes "-0044".
    return (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(a, 6);
}
}  // namespace

QString DateTime::toIso8601String() const
{
    const Fields f = fields();
    QString s = yearText(f.year) + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) +
                QLatin1Char('T') + pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') +
                pad(f.second, 2) + QLatin1Char('.') + pad(f.millisecond, 3);
    // Appended directly to the milliseconds to form one six-digit fraction: 5 µs turns ".000" into
    // ".000005".
    if (f.microsecond != 0)
        s += pad(f.microsecond, 3);
    if (m_utc)
        s += QLatin1Char('Z');
    return s;
}

QString DateTime::toString() const
{
    const Fields f = fields();
    // Four-digit years unless wider; no sign for positive years in this form.
    const qint64 a = f.year < 0 ? -f.year : f.year;
    // Unlike yearText(), this adds neither a plus sign nor six-digit padding, so year 12345 stays
    // "12345".
    QString y = (f.year < 0 ? QStringLiteral("-") : QString()) + pad(a, 4);
    QString s = y + QLatin1Char('-') + pad(f.month, 2) + QLatin1Char('-') + pad(f.day, 2) + QLatin1Char(' ') +
                pad(f.hour, 2) + QLatin1Char(':') + pad(f.minute, 2) + QLatin1Char(':') + pad(f.second, 2) +
                QLatin1Char('.') + pad(f.millisecond, 3);
    if (f.microsecond != 0)
        s += pad(f.microsecond, 3);
    if (m_utc)
        s += QLatin1Char('Z');
    return s;
}

QDateTime DateTime::toQDateTime() const
{
    // Microseconds are rounded down, so a trip through QDateTime and back can return a slightly
    // earlier instant.
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), m_utc ? Qt::UTC : Qt::LocalTime);
}

}  // namespace zelmo
