#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QString>

namespace zelmo {

// Turns loosely typed JSON values (ids as numbers or texts, times as text or milliseconds)
// into the types entities hold. No state; never instantiated.
class DataConverters {
public:
    DataConverters() = delete;

    // Text: "0001-…" is the current time, else ISO-8601 converted to local time.
    // Integer: milliseconds since the epoch, local. Anything else raises UnimplementedError
    // "CastToDateTime failure <value>".
    static DateTime castToDateTime(const Json& value);
    // Decimal text (trimmed), integer, boolean (1/0), decimal truncated; anything else 0.
    // Raises FormatException for other text and UnsupportedError for non-finite numbers.
    static qint64 castToInt(const Json& value);
    // The value's text form; null raises UnimplementedError "CastToString failure". An integer
    // past 64 bits that the reader could only keep as a double (2^53 or more) raises
    // FormatException: its text would not be the one sent.
    static QString castToString(const Json& value);
    // An id: text as it is, an integer (or a whole decimal below 2^53) as its decimal digits.
    // Null raises as castToString. Anything else (a fraction, true, a list, an object) raises
    // FormatException, whose
    // text names the kind only: two values of different kinds never share one id. A number past
    // what the reader keeps exactly raises "A number too large to keep exactly", as castToString.
    static QString castToId(const Json& value);
};

// Integer milliseconds since the epoch as a local time (RangeError past ±8.64e15).
DateTime dateTimeFromMilliseconds(qint64 ms);

}  // namespace zelmo
