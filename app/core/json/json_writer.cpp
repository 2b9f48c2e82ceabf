#include "core/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace zelmo::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes an escaped character can take ("\u001f").
constexpr qsizetype kMaxEscape = 6;

// Writes one character that JSON escapes (quote, backslash, control); returns past its end.
char* writeEscape(char* p, unsigned char c)
{
    *p++ = '\\';
    switch (c) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '\b': *p++ = 'b'; break;
    case '\f': *p++ = 'f'; break;
    case '\n': *p++ = 'n'; break;
    case '\r': *p++ = 'r'; break;
    case '\t': *p++ = 't'; break;
    default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0xF];
    }
    return p;
}

bool needsEscape(unsigned c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// A decimal with at most a few places (map coordinates, amounts) written from its digits as an
// integer: far cheaper than the general shortest form. Only when the text reads back as exactly
// `value`: m and 10^k are exact doubles, so m / 10^k rounds as a reader's parse of "m e-k" does.
// Returns past the text, or nullptr for other numbers. 0 is left to the general form (its sign).
char* writeShortDecimal(char* p, double value)
{
    constexpr double kPow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (value == 0 || !(std::fabs(value) < 1e15))
        return nullptr;
    for (int k = 0; k < int(std::size(kPow10)); ++k) {
        const double m = value * kPow10[k];
        if (!(std::fabs(m) < kExactIntegers) || m != std::trunc(m))
            continue;
        if (m / kPow10[k] != value)
            continue;
        auto digits = static_cast<qint64>(m);
        if (digits < 0) {
            *p++ = '-';
            digits = -digits;
        }
        char buf[24];
        const auto end = std::to_chars(buf, buf + sizeof buf, digits).ptr;
        const qsizetype n = end - buf;
        if (n <= k) {  // 0.05: the integer part is 0 and zeros lead the places
            *p++ = '0';
            *p++ = '.';
            p = std::fill_n(p, k - n, '0');
            return std::copy(buf, end, p);
        }
        p = std::copy(buf, end - k, p);
        *p++ = '.';
        if (k == 0) {
            *p++ = '0';
            return p;
        }
        return std::copy(end - k, end, p);
    }
    return nullptr;
}

bool isAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

}  // namespace

void appendUtf8(QByteArray& out, QStringView text)
{
    if (!isAscii(text)) {
        out.append(text.toUtf8());
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* dst = out.data() + start;
    const char16_t* src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        dst[i] = char(src[i]);
}

void Writer::grow(qsizetype n)
{
    // Geometric, so a batch that reuses its buffer stops growing after the first rows.
    m_end = std::max({m_pos + n, m_end * 2, m_pos + qsizetype(512)});
    m_out.resize(m_end);
    m_base = m_out.data();
}

void Writer::put(const char* s, qsizetype n)
{
    std::memcpy(room(n), s, size_t(n));
    m_pos += n;
}

// Escapes text as dump() does: quote, backslash and control characters; the rest as is. UTF-8
// bytes go out whole; UTF-16 units only while they are ASCII: nothing at the first that is not,
// and the caller writes the text again from its start.
template <typename Unit>
std::optional<bool> Writer::escaped(const Unit* s, qsizetype n)
{
    bool verbatim = true;
    // Chunk by chunk, so a long text does not grow the buffer by six times its length at once.
    constexpr qsizetype kChunk = 1024;
    for (qsizetype done = 0; done < n;) {
        const qsizetype end = std::min(n, done + kChunk);
        char* p = room((end - done) * kMaxEscape);
        for (; done < end; ++done) {
            const auto c = static_cast<std::make_unsigned_t<Unit>>(s[done]);
            if constexpr (sizeof(Unit) > 1) {
                if (c >= 0x80)
                    return std::nullopt;
            }
            if (needsEscape(c)) {
                p = writeEscape(p, static_cast<unsigned char>(c));
                verbatim = false;
            } else {
                *p++ = char(c);
            }
        }
        m_pos = p - m_base;
    }
    return verbatim;
}

Writer& Writer::beginObject()
{
    separate();
    put('{');
    m_needComma = false;
    return *this;
}

Writer& Writer::endObject()
{
    put('}');
    m_needComma = true;
    return *this;
}

Writer& Writer::beginArray()
{
    separate();
    put('[');
    m_needComma = false;
    return *this;
}

Writer& Writer::endArray()
{
    put(']');
    m_needComma = true;
    return *this;
}

Writer& Writer::key(QByteArrayView name)
{
    // Comma, quotes and colon in one write: a stored row writes some thirty keys.
    char* p = room(name.size() + 4);
    if (m_needComma)
        *p++ = ',';
    *p++ = '"';
    std::memcpy(p, name.data(), size_t(name.size()));
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    m_pos = p - m_base;
    m_needComma = false;
    return *this;
}

Writer& Writer::null()
{
    separate();
    put("null", 4);
    m_needComma = true;
    return *this;
}

Writer& Writer::integer(qint64 value)
{
    constexpr qsizetype kMax = 1 + 20;  // comma, sign and 19 digits
    char* start = room(kMax);
    if (m_needComma)
        *start++ = ',';
    const auto r = std::to_chars(start, m_base + m_pos + kMax, value);
    m_pos = r.ptr - m_base;
    m_needComma = true;
    return *this;
}

Writer& Writer::number(double value)
{
    if (!std::isfinite(value))
        return null();
    constexpr qsizetype kMax = 1 + 32 + 2;  // comma, the shortest text, ".0"
    char* start = room(kMax);
    if (m_needComma)
        *start++ = ',';
    char* end = writeShortDecimal(start, value);
    if (!end) {
        end = std::to_chars(start, start + 32, value).ptr;  // shortest text that reads back
        // Keep it a decimal on reading back: 55 would come back as an integer.
        if (std::none_of(start, end, [](char c) { return c == '.' || c == 'e'; })) {
            *end++ = '.';
            *end++ = '0';
        }
    }
    m_pos = end - m_base;
    m_needComma = true;
    return *this;
}

Writer& Writer::boolean(bool value)
{
    separate();
    if (value)
        put("true", 4);
    else
        put("false", 5);
    m_needComma = true;
    return *this;
}

Writer& Writer::string(QStringView text)
{
    separate();
    put('"');
    const qsizetype start = m_pos;
    // ASCII text is its own UTF-8: narrowed and escaped in one pass, begun again from the
    // UTF-8 form at the first unit that is not ASCII.
    std::optional<bool> verbatim = escaped(text.utf16(), text.size());
    if (!verbatim) {
        m_pos = start;
        // The same conversion dump() got its text from (lone surrogates replaced alike).
        const QByteArray utf8 = text.toUtf8();
        verbatim = escaped(utf8.constData(), utf8.size());
    }
    m_lastVerbatim = *verbatim ? Span{start, m_pos - start} : Span{};
    put('"');
    m_needComma = true;
    return *this;
}

Writer& Writer::optString(const std::optional<QString>& text)
{
    return text ? string(QStringView(*text)) : null();
}

Writer& Writer::raw(QByteArrayView json)
{
    separate();
    put(json.data(), json.size());
    m_needComma = true;
    return *this;
}

Writer& Writer::points(const QList<QList<double>>& points)
{
    beginArray();
    for (const auto& point : points) {
        beginArray();
        for (double d : point)
            number(d);
        endArray();
    }
    return endArray();
}

Writer& Writer::rings(const QList<QList<QList<double>>>& rings)
{
    beginArray();
    for (const auto& ring : rings)
        points(ring);
    return endArray();
}

}  // namespace zelmo::json
