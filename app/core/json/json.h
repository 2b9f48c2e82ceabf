#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelmo {

// Keeps integers and decimals apart and keeps key order, which the wire rules depend on.
using Json = nlohmann::ordered_json;

// Typed access to decoded JSON. Readers treat a missing key and a JSON null alike; a value of
// the wrong kind raises TypeError whose text names both kinds ("type 'String' is not a subtype
// of type 'int' in type cast"), the wording the server's error reports use. "Integer" means a JSON number without
// fraction or exponent that fits 64 bits; larger integers count as decimals, as the wire decoder of the server's peers
// reads them.
namespace json {

// The kind name error texts use: Null, bool, int, double, String, List<dynamic>, _Map<String, dynamic>.
QString kindName(const Json& v);
[[noreturn]] void throwKind(const Json& v, const char* expected);

bool isInteger(const Json& v);
bool isNumber(const Json& v);

// A value's display text, as error and log texts show it: null, true, 12, 12.0, 1e+21, [1, a], {k: v}.
QString displayText(const Json& v);

// Truncation toward zero, saturating at the 64-bit limits; NaN and infinities raise UnsupportedError.
qint64 truncateToInt(double d);

// A decimal integer with an optional sign; none on anything else or on overflow.
std::optional<qint64> parseDecimalInteger(const QString& text);

// Whether a loose integer reader accepts white space around a number given as text.
enum class SurroundingSpace { refused, trimmed };

// An integer from a value that may be an integer, any finite number (cut toward zero) or a
// decimal text; none for null, anything else, or text that is not a whole number.
std::optional<qint64> looseInteger(const Json& v, SurroundingSpace space);

// Value readers (no null handling: null is a wrong kind here).
qint64 asInt(const Json& v);           // integer only
qint64 asTruncatedInt(const Json& v);  // any number, truncated toward zero
double asDouble(const Json& v);        // any number
bool asBool(const Json& v);
QString asString(const Json& v);
const Json& asArray(const Json& v);
const Json& asObject(const Json& v);

inline QString toQString(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The value under `key`, or nullptr when it is missing or null. `obj` must be an object.
const Json* field(const Json& obj, const char* key);
// The value under `key`, or a JSON null when it is missing. `obj` must be an object.
const Json& valueOrNull(const Json& obj, const char* key);

// Field readers: require* raise TypeError when missing or null, *Or give the fallback,
// opt* give nothing.
qint64 requireInt(const Json& obj, const char* key);
qint64 intOr(const Json& obj, const char* key, qint64 fallback);
std::optional<qint64> optInt(const Json& obj, const char* key);

qint64 requireTruncatedInt(const Json& obj, const char* key);
qint64 truncatedIntOr(const Json& obj, const char* key, qint64 fallback);
std::optional<qint64> optTruncatedInt(const Json& obj, const char* key);

double requireDouble(const Json& obj, const char* key);
double doubleOr(const Json& obj, const char* key, double fallback);
std::optional<double> optDouble(const Json& obj, const char* key);

bool boolOr(const Json& obj, const char* key, bool fallback);

QString requireString(const Json& obj, const char* key);
QString stringOr(const Json& obj, const char* key, const QString& fallback);
std::optional<QString> optString(const Json& obj, const char* key);
// Lenient: the string under `key`, nothing when obj is not an object or the value is missing,
// null or of another kind.
std::optional<QString> optText(const Json& obj, const char* key);

// An array under `key` read element by element; empty when missing or null.
template <typename T, typename Read>
QList<T> listOr(const Json& obj, const char* key, Read read)
{
    QList<T> out;
    const Json* v = field(obj, key);
    if (!v)
        return out;
    const Json& arr = asArray(*v);
    out.reserve(qsizetype(arr.size()));
    for (const Json& e : arr)
        out.push_back(read(e));
    return out;
}

// Nested number lists (polygon rings, square corners): every number becomes a double.
QList<double> readNumbers(const Json& v);
QList<QList<double>> readPoints(const Json& v);
QList<QList<QList<double>>> readRings(const Json& v);
Json writeNumbers(const QList<double>& numbers);
Json writePoints(const QList<QList<double>>& points);
Json writeRings(const QList<QList<QList<double>>>& rings);

// Writers.
inline Json str(const QString& s)
{
    const QByteArray u = s.toUtf8();
    return Json(std::string(u.constData(), size_t(u.size())));
}
inline Json str(const std::optional<QString>& s)
{
    return s ? str(*s) : Json(nullptr);
}
template <typename T>
Json opt(const std::optional<T>& v)
{
    return v ? Json(*v) : Json(nullptr);
}

// Decoding text; a malformed text raises FormatException.
Json parse(const QByteArray& utf8);
Json parse(const QString& text);
// Compact encoding as UTF-8 (invalid text is replaced, never thrown on).
QByteArray dump(const Json& v);

}  // namespace json
}  // namespace zelmo
