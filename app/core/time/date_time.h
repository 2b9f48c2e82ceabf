#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zelmo {

// An instant with microsecond precision that also records whether it is expressed in UTC or
// in the system's local time zone. Equality needs the same instant and the same flag; use
// isAtSameMomentAs() to compare instants only. Valid range: ±8,640,000,000,000,000,000 µs.
class DateTime {
public:
    static constexpr qint64 kMaxMicroseconds = 8'640'000'000'000'000'000LL;
    static constexpr qint64 kMaxMilliseconds = 8'640'000'000'000'000LL;

    // The epoch, UTC (only so that values can live in containers).
    constexpr DateTime() = default;

    // Out-of-range values raise RangeError naming the argument.
    static DateTime fromMicrosecondsSinceEpoch(qint64 us, bool isUtc = false);
    static DateTime fromMillisecondsSinceEpoch(qint64 ms, bool isUtc = false);
    // The current instant from the installed Clock, in local time.
    static DateTime now();
    // Wall-clock fields; values past their range roll over (month 13 is next January).
    // Out-of-range results raise RangeError.
    static DateTime local(qint64 year, qint64 month = 1, qint64 day = 1, qint64 hour = 0, qint64 minute = 0,
                          qint64 second = 0, qint64 millisecond = 0, qint64 microsecond = 0);
    static DateTime utc(qint64 year, qint64 month = 1, qint64 day = 1, qint64 hour = 0, qint64 minute = 0,
                        qint64 second = 0, qint64 millisecond = 0, qint64 microsecond = 0);
    // ISO-8601 date or date-time; a zone designator gives UTC, none gives local wall-clock time.
    // Raises FormatException "Invalid date format" or "Time out of range".
    static DateTime parse(const QString& text);
    static std::optional<DateTime> tryParse(const QString& text);
    static DateTime fromQDateTime(const QDateTime& dt);

    qint64 microsecondsSinceEpoch() const { return m_us; }
    // Whole milliseconds, rounded down (toward minus infinity).
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return m_utc; }

    DateTime toLocal() const { return DateTime(m_us, false); }
    DateTime toUtc() const { return DateTime(m_us, true); }

    // Fields in this value's own zone.
    qint64 year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int millisecond() const;
    int microsecond() const;
    int weekday() const;  // 1 = Monday … 7 = Sunday
    // Offset from UTC in seconds (0 for UTC values).
    qint64 timeZoneOffsetSeconds() const;

    // Exact durations (a day is 24 hours). Results out of range raise RangeError.
    DateTime addMicroseconds(qint64 us) const;
    DateTime addMilliseconds(qint64 ms) const { return addMicroseconds(ms * 1000); }
    DateTime addSeconds(qint64 s) const { return addMicroseconds(s * 1'000'000); }
    DateTime addDays(qint64 d) const { return addMicroseconds(d * 86'400'000'000LL); }
    // this − other, in microseconds.
    qint64 differenceMicroseconds(const DateTime& other) const { return m_us - other.m_us; }

    bool isBefore(const DateTime& o) const { return m_us < o.m_us; }
    bool isAfter(const DateTime& o) const { return m_us > o.m_us; }
    bool isAtSameMomentAs(const DateTime& o) const { return m_us == o.m_us; }

    // 2024-05-01T10:00:00.000Z / 2024-05-01T12:00:00.000 (three more fraction digits only
    // when microseconds are set; "Z" only for UTC).
    QString toIso8601String() const;
    // 2024-05-01 10:00:00.000Z form.
    QString toString() const;
    // Millisecond precision, in this value's zone.
    QDateTime toQDateTime() const;

    bool operator==(const DateTime& o) const = default;

private:
    constexpr DateTime(qint64 us, bool utc) : m_us(us), m_utc(utc) {}
    struct Fields;
    Fields fields() const;

    qint64 m_us = 0;
    bool m_utc = true;
};

inline size_t qHash(const DateTime& d, size_t seed = 0)
{
    return qHashMulti(seed, d.microsecondsSinceEpoch(), d.isUtc());
}

}  // namespace zelmo
