/*
 * Reads typed values out of JSON and turns them back into text. The as... functions check one
 * value and throw TypeError through throwKind() on a wrong kind. The readers by key find their
 * value with field(), which treats a missing key and an explicit null alike, and then hand it to
 * one of those checks. parse() and dump() convert between bytes and values, while looseInteger()
 * accepts several kinds and answers none where the strict readers throw.
 */
#include "core/json/json.h"

#include "core/errors/value_errors.h"
#include "core/utils/text_rules.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zelmo::json {

namespace {
// The JSON library parses non-negative integers as unsigned, so values up to 2^64 - 1 can arrive.
// Those above this limit do not fit qint64 and are treated as doubles or saturated.
constexpr quint64 kMaxInt64 = quint64(std::numeric_limits<qint64>::max());

// Past this depth a value's text form is elided: the value may come from outside.
constexpr int kMaxTextDepth = 32;

// Appends to one shared string while descending. Strings go in without quotes or escapes, so the
// result is for display and cannot be parsed back.
void appendDisplayText(QString& out, const Json& v, int depth)
{
    switch (v.type()) {
    case Json::value_t::null: out += QLatin1String("null"); return;
    case Json::value_t::boolean: out += v.get<bool>() ? QLatin1String("true") : QLatin1String("false"); return;
    case Json::value_t::number_integer: out += QString::number(v.get<qint64>()); return;
    case Json::value_t::number_unsigned:
        if (v.get<quint64>() <= kMaxInt64)
            out += QString::number(v.get<quint64>());
        else
            out += shortestDecimalText(double(v.get<quint64>()));
        return;
    case Json::value_t::number_float: out += shortestDecimalText(v.get<double>()); return;
    case Json::value_t::string: out += toQString(v.get_ref<const std::string&>()); return;
    case Json::value_t::array: {
        // The outermost value has depth 0, so the 33rd nested level is the first to be elided.
        // This bounds the recursion and with it the stack used.
        if (depth >= kMaxTextDepth) {
            out += QLatin1String("[...]");
            return;
        }
        out += QLatin1Char('[');
        bool first = true;
        for (const Json& e : v) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            appendDisplayText(out, e, depth + 1);
        }
        out += QLatin1Char(']');
        return;
    }
    case Json::value_t::object: {
        if (depth >= kMaxTextDepth) {
            out += QLatin1String("{...}");
            return;
        }
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += toQString(it.key());
            out += QLatin1String(": ");
            appendDisplayText(out, it.value(), depth + 1);
        }
        out += QLatin1Char('}');
        return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded: out += QLatin1String("null"); return;
    }
}
}  // namespace

QString kindName(const Json& v)
{
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return QStringLiteral("Null");
    case Json::value_t::boolean: return QStringLiteral("bool");
    case Json::value_t::number_integer: return QStringLiteral("int");
    // Follows isInteger(): 9223372036854775807 is an "int", 9223372036854775808 a "double".
    case Json::value_t::number_unsigned: return isInteger(v) ? QStringLiteral("int") : QStringLiteral("double");
    case Json::value_t::number_float: return QStringLiteral("double");
    case Json::value_t::string: return QStringLiteral("String");
    case Json::value_t::array: return QStringLiteral("List<dynamic>");
    case Json::value_t::object: return QStringLiteral("_Map<String, dynamic>");
    case Json::value_t::binary: return QStringLiteral("Uint8List");
    }
    return QStringLiteral("Null");
}

// Does not return, which is why the callers can end on it without a return value. For the text "5"
// read as an integer the message is: type 'String' is not a subtype of type 'int' in type cast.
void throwKind(const Json& v, const char* expected)
{
    throw TypeError(QStringLiteral("type '%1' is not a subtype of type '%2' in type cast")
                        .arg(kindName(v), QLatin1String(expected)));
}

bool isInteger(const Json& v)
{
    // is_number_integer() is true for signed and unsigned values alike, so the unsigned ones need
    // the extra range test.
    return v.is_number_integer() && (!v.is_number_unsigned() || v.get<quint64>() <= kMaxInt64);
}

bool isNumber(const Json& v)
{
    return v.is_number();
}

QString displayText(const Json& v)
{
    QString out;
    appendDisplayText(out, v, 0);
    return out;
}

qint64 truncateToInt(double d)
{
    if (std::isnan(d) || std::isinf(d))
        throw UnsupportedError(QStringLiteral("Infinity or NaN toInt"));
    // 2^63 is exact as a double; everything at or past it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    // The limits are tested before the conversion because casting a double outside the range of
    // qint64 is undefined behaviour.
    if (d >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (d <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(d);  // conversion truncates toward zero
}

// Strict about the kind: a float is refused even when it is whole, so 3.0 throws where
// asTruncatedInt() gives 3.
qint64 asInt(const Json& v)
{
    if (v.is_number_integer()) {
        if (!v.is_number_unsigned())
            return v.get<qint64>();
        if (v.get<quint64>() <= kMaxInt64)
            return qint64(v.get<quint64>());
    }
    throwKind(v, "int");
}

qint64 asTruncatedInt(const Json& v)
{
    if (v.is_number_integer() && !v.is_number_unsigned())
        return v.get<qint64>();
    // An unsigned value too large for qint64 saturates here, as a large float does in
    // truncateToInt().
    if (v.is_number_unsigned())
        return v.get<quint64>() <= kMaxInt64 ? qint64(v.get<quint64>()) : std::numeric_limits<qint64>::max();
    if (v.is_number_float())
        return truncateToInt(v.get<double>());
    throwKind(v, "num");
}

double asDouble(const Json& v)
{
    if (v.is_number_float())
        return v.get<double>();
    // Tested before is_number_integer(), which also holds for unsigned values; read as signed, the
    // large ones would turn negative.
    if (v.is_number_unsigned())
        return double(v.get<quint64>());
    if (v.is_number_integer())
        return double(v.get<qint64>());
    throwKind(v, "num");
}

bool asBool(const Json& v)
{
    if (v.is_boolean())
        return v.get<bool>();
    throwKind(v, "bool");
}

QString asString(const Json& v)
{
    if (v.is_string())
        return toQString(v.get_ref<const std::string&>());
    throwKind(v, "String");
}

// Hands back the same value, not a copy, so the reference is good only as long as the argument.
const Json& asArray(const Json& v)
{
    if (v.is_array())
        return v;
    throwKind(v, "List<dynamic>");
}

const Json& asObject(const Json& v)
{
    if (v.is_object())
        return v;
    throwKind(v, "Map<String, dynamic>");
}

// Throws TypeError when obj is not an object. The returned pointer leads into obj, so a temporary
// must not be passed if the result is kept.
const Json* field(const Json& obj, const char* key)
{
    const Json& o = asObject(obj);
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& valueOrNull(const Json& obj, const char* key)
{
    // Static, so the reference returned for a missing field stays valid after the call.
    static const Json null;
    const Json* v = field(obj, key);
    return v ? *v : null;
}

namespace {
const Json& required(const Json& obj, const char* key, const char* expected)
{
    const Json* v = field(obj, key);
    // A missing field is reported like a null one: requireInt() on an empty object says that type
    // 'Null' is not a subtype of type 'int'.
    if (!v)
        throwKind(Json(nullptr), expected);
    return *v;
}
}  // namespace

qint64 requireInt(const Json& obj, const char* key)
{
    return asInt(required(obj, key, "int"));
}
// The fallback stands in for a missing or null field only. A field of the wrong kind, such as "5"
// in quotes, still throws; the other ...Or readers work the same way.
qint64 intOr(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = field(obj, key);
    return v ? asInt(*v) : fallback;
}
std::optional<qint64> optInt(const Json& obj, const char* key)
{
    const Json* v = field(obj, key);
    return v ? std::optional<qint64>(asInt(*v)) : std::nullopt;
}

qint64 requireTruncatedInt(const Json& obj, const char* key)
{
    return asTruncatedInt(required(obj, key, "num"));
}
qint64 truncatedIntOr(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = field(obj, key);
    return v ? asTruncatedInt(*v) : fallback;
}
std::optional<qint64> optTruncatedInt(const Json& obj, const char* key)
{
    const Json* v = field(obj, key);
    return v ? std::optional<qint64>(asTruncatedInt(*v)) : std::nullopt;
}

double requireDouble(const Json& obj, const char* key)
{
    return asDouble(required(obj, key, "num"));
}
double doubleOr(const Json& obj, const char* key, double fallback)
{
    const Json* v = field(obj, key);
    return v ? asDouble(*v) : fallback;
}
std::optional<double> optDouble(const Json& obj, const char* key)
{
    const Json* v = field(obj, key);
    return v ? std::optional<double>(asDouble(*v)) : std::nullopt;
}

bool boolOr(const Json& obj, const char* key, bool fallback)
{
    const Json* v = field(obj, key);
    return v ? asBool(*v) : fallback;
}

QString requireString(const Json& obj, const char* key)
{
    return asString(required(obj, key, "String"));
}
QString stringOr(const Json& obj, const char* key, const QString& fallback)
{
    const Json* v = field(obj, key);
    return v ? asString(*v) : fallback;
}
std::optional<QString> optString(const Json& obj, const char* key)
{
    const Json* v = field(obj, key);
    return v ? std::optional<QString>(asString(*v)) : std::nullopt;
}
// The tolerant counterpart of optString(): a wrong kind, or an obj that is not an object, gives
// none instead of a TypeError.
std::optional<QString> optText(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return std::nullopt;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get_ref<const std::string&>());
}

// The innermost of three nested readers: readRings() calls readPoints(), which calls this for each
// point. One element of the wrong kind throws and discards the whole result, so callers get no
// partial lists.
QList<double> readNumbers(const Json& v)
{
    const Json& arr = asArray(v);
    QList<double> out;
    out.reserve(qsizetype(arr.size()));
    for (const Json& n : arr)
        out.push_back(asDouble(n));
    return out;
}

QList<QList<double>> readPoints(const Json& v)
{
    const Json& arr = asArray(v);
    QList<QList<double>> out;
    out.reserve(qsizetype(arr.size()));
    for (const Json& p : arr)
        out.push_back(readNumbers(p));
    return out;
}

QList<QList<QList<double>>> readRings(const Json& v)
{
    const Json& arr = asArray(v);
    QList<QList<QList<double>>> out;
    out.reserve(qsizetype(arr.size()));
    for (const Json& r : arr)
        out.push_back(readPoints(r));
    return out;
}

Json writeNumbers(const QList<double>& numbers)
{
    // Starts as an array because a default value is null, and an empty list would then be written
    // as null instead of [].
    Json out = Json::array();
    for (double d : numbers)
        out.push_back(d);
    return out;
}

Json writePoints(const QList<QList<double>>& points)
{
    Json out = Json::array();
    for (const auto& p : points)
        out.push_back(writeNumbers(p));
    return out;
}

Json writeRings(const QList<QList<QList<double>>>& rings)
{
    Json out = Json::array();
    for (const auto& r : rings)
        out.push_back(writePoints(r));
    return out;
}

Json parse(const QByteArray& utf8)
{
    try {
        return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const Json::exception& e) {
        // The library's exception is translated here, so callers handle only the app's own type,
        // which carries the whole input as its source.
        throw FormatException(QString::fromUtf8(e.what()), QString::fromUtf8(utf8));
    }
}

Json parse(const QString& text)
{
    return parse(text.toUtf8());
}

QByteArray dump(const Json& v)
{
    // An indent of -1 keeps the output on one line. With the replace handler, invalid UTF-8 in a
    // string becomes the replacement character instead of making dump() throw.
    const std::string s = v.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::optional<qint64> parseDecimalInteger(const QString& s)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    // Covers both an empty text and a sign with nothing after it.
    if (i >= s.size())
        return std::nullopt;
    // Accumulated as a negative number so that the minimum value fits.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int d = c - u'0';
        // Checks before multiplying that value * 10 - d still fits. At value -922337203685477580
        // the digit 8 passes and gives exactly the minimum, while 9 moves the bound to
        // -922337203685477579 and is refused.
        if (value < (kMin + d) / 10)
            return std::nullopt;
        value = value * 10 - d;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" gives none while the
        // same digits after a minus sign are accepted.
        if (value == kMin)
            return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<qint64> looseInteger(const Json& v, SurroundingSpace space)
{
    if (v.is_null())
        return std::nullopt;
    // Comes before the general number case because going through a double would lose digits beyond
    // 2^53.
    if (isInteger(v))
        return asInt(v);
    if (v.is_number()) {
        const double d = v.get<double>();
        // Tested here because truncateToInt() throws on NaN and infinity, whereas this function
        // answers none.
        if (!std::isfinite(d))
            return std::nullopt;
        return truncateToInt(d);
    }
    if (!v.is_string())
        return std::nullopt;
    QString text = toQString(v.get_ref<const std::string&>());
    if (space == SurroundingSpace::trimmed)
        text = trimmedText(text);
    // Text is held to whole decimal digits: the number 3.9 gives 3, but the text "3.9" gives none.
    // Spaces left in the text, as in " 5", give none as well.
    return parseDecimalInteger(text);
}

}  // namespace zelmo::json
