// Text -> DateTime::parse, in a time zone whose daylight saving moves clocks by 30 minutes.
// parse refuses only with FormatException and agrees with tryParse; what it accepts prints as
// text it reads back to the same printed form (a UTC value to the same instant).
#include "support/fuzz_support.h"

#include "core/errors/value_errors.h"
#include "core/time/date_time.h"

#include <optional>

using namespace zelmo;

namespace {

void useFields(const DateTime& t)
{
    volatile qint64 sink = t.year() + t.month() + t.day() + t.hour() + t.minute() + t.second() + t.millisecond() +
                           t.microsecond() + t.weekday() + t.timeZoneOffsetSeconds() + t.millisecondsSinceEpoch();
    (void)sink;
    (void)t.toString();
    (void)t.toQDateTime();
    (void)t.toLocal().toIso8601String();
    (void)t.toUtc().toIso8601String();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    std::optional<DateTime> parsed;
    try {
        parsed = DateTime::parse(input);
    } catch (const FormatException&) {
    }
    const std::optional<DateTime> tried = DateTime::tryParse(input);
    fuzz::check(parsed == tried, "tryParse and parse disagree", input);
    if (!parsed)
        return 0;

    useFields(*parsed);
    const QString printed = parsed->toIso8601String();
    std::optional<DateTime> again;
    try {
        again = DateTime::parse(printed);
    } catch (const FormatException& e) {
        fuzz::fail("a printed time is not read back", input + QStringLiteral(" -> ") + printed);
    }
    fuzz::check(again->isUtc() == parsed->isUtc(), "reading a printed time changed its zone",
                input + QStringLiteral(" -> ") + printed);
    fuzz::check(again->toIso8601String() == printed, "a printed time reads back as another",
                input + QStringLiteral(" -> ") + printed + QStringLiteral(" -> ") + again->toIso8601String());
    if (parsed->isUtc())
        fuzz::check(*again == *parsed, "a UTC time moved when printed and read back",
                    input + QStringLiteral(" -> ") + printed);
    return 0;
}
