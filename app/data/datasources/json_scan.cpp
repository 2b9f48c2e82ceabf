#include "data/datasources/json_scan.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <locale.h>

namespace zelmo::json_scan {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits of a \u escape at `p` (past the 'u'); -1 when they are not.
int escapedUnit(const char* p, const char* end)
{
    if (end - p < 4)
        return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int v = hexValue(p[i]);
        if (v < 0)
            return -1;
        unit = unit * 16 + v;
    }
    return unit;
}

// Past the string opening at `p` (on its '"'); null when it is not one the parser takes: raw
// control characters, unknown escapes, unpaired surrogates, bytes that are not UTF-8.
const char* checkString(const char* p, const char* end)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p + 1);
    const auto* const e = reinterpret_cast<const unsigned char*>(end);
    while (u < e) {
        const unsigned char c = *u;
        if (c == '"')
            return reinterpret_cast<const char*>(u + 1);
        if (c < 0x20)
            return nullptr;
        if (c == '\\') {
            if (e - u < 2)
                return nullptr;
            switch (u[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't': u += 2; continue;
            case 'u': {
                const int unit = escapedUnit(reinterpret_cast<const char*>(u + 2), end);
                if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                    return nullptr;
                u += 6;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    if (e - u < 2 || u[0] != '\\' || u[1] != 'u')
                        return nullptr;
                    const int low = escapedUnit(reinterpret_cast<const char*>(u + 2), end);
                    if (low < 0xDC00 || low > 0xDFFF)
                        return nullptr;
                    u += 6;
                }
                continue;
            }
            default: return nullptr;
            }
        }
        if (c < 0x80) {
            ++u;
            continue;
        }
        // UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past U+10FFFF.
        // The bytes that follow a lead byte, and the range of the first of them.
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        const unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        if (c < 0xC2 || c > 0xF4)
            return nullptr;
        if (e - u <= more || u[1] < lo || u[1] > hi)
            return nullptr;
        for (int i = 2; i <= more; ++i)
            if (u[i] < 0x80 || u[i] > 0xBF)
                return nullptr;
        u += more + 1;
    }
    return nullptr;
}

// Past the number at `p`; null when it is not one, or is too large for a double.
const char* checkNumber(const char* p, const char* end)
{
    const char* const start = p;
    if (p < end && *p == '-')
        ++p;
    if (p >= end || !isDigit(*p))
        return nullptr;
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p))
            ++p;
    }
    bool plainInteger = true;
    if (p < end && *p == '.') {
        plainInteger = false;
        if (++p >= end || !isDigit(*p))
            return nullptr;
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        plainInteger = false;
        if (++p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p >= end || !isDigit(*p))
            return nullptr;
        while (p < end && isDigit(*p))
            ++p;
    }
    // Up to 18 digits always fit; anything else is read as the parser reads it, and must be finite.
    if (!plainInteger || p - start > 18) {
        double value = 0;
        const std::from_chars_result r = std::from_chars(start, p, value);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large or too small: the parser refuses only the first (the second reads as 0).
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
            const std::string text(start, p);
            if (!std::isfinite(strtod_l(text.c_str(), nullptr, c)))
                return nullptr;
        } else if (r.ec != std::errc() || !std::isfinite(value)) {
            return nullptr;
        }
    }
    return p;
}

// Past an object member's name and its ':' at `p`; null when they are not there.
const char* checkKey(const char* p, const char* end)
{
    if (p >= end || *p != '"' || !(p = checkString(p, end)))
        return nullptr;
    p = skipSpace(p, end);
    return p < end && *p == ':' ? p + 1 : nullptr;
}

const char* checkWord(const char* p, const char* end, const char* word, int size)
{
    if (end - p < size)
        return nullptr;
    for (int i = 0; i < size; ++i)
        if (p[i] != word[i])
            return nullptr;
    return p + size;
}

}  // namespace

bool wellFormed(const QByteArray& bytes, int depthLimit)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    if (end - p >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF')
        p += 3;
    // What each open container expects next is read from its kind and the last token.
    std::vector<char> open;  // '{' or '['
    for (;;) {
        // A value.
        p = skipSpace(p, end);
        if (p >= end)
            return false;
        switch (*p) {
        case '{':
        case '[':
            if (int(open.size()) >= depthLimit)
                return false;
            open.push_back(*p);
            p = skipSpace(p + 1, end);
            if (p < end && *p == (open.back() == '{' ? '}' : ']')) {
                open.pop_back();
                ++p;
                break;
            }
            if (open.back() == '{' && !(p = checkKey(p, end)))
                return false;
            continue;  // the first value inside
        case '"': p = checkString(p, end); break;
        case 't': p = checkWord(p, end, "true", 4); break;
        case 'f': p = checkWord(p, end, "false", 5); break;
        case 'n': p = checkWord(p, end, "null", 4); break;
        default: p = checkNumber(p, end); break;
        }
        if (!p)
            return false;
        // After a value: a comma and the next member or element, or the close of its container.
        for (;;) {
            p = skipSpace(p, end);
            if (open.empty())
                return p == end;
            if (p >= end)
                return false;
            const char close = open.back() == '{' ? '}' : ']';
            if (*p == close) {
                open.pop_back();
                ++p;
                continue;
            }
            if (*p != ',')
                return false;
            p = skipSpace(p + 1, end);
            if (open.back() == '{' && !(p = checkKey(p, end)))
                return false;
            break;  // the next value
        }
    }
}

const char* skipString(const char* p, const char* end)
{
    for (++p; p < end; ++p) {
        if (*p == '\\')
            ++p;  // whatever is escaped cannot end the string
        else if (*p == '"')
            return p + 1;
    }
    return end;
}

bool nestingWithin(const QByteArray& bytes, int limit)
{
    int depth = 0;
    for (const char *p = bytes.constData(), *end = p + bytes.size(); p < end;) {
        const char c = *p;
        if (c == '"') {
            p = skipString(p, end);
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
        ++p;
    }
    return true;
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    return p;
}

const char* skipValue(const char* p, const char* end)
{
    if (p >= end)
        return end;
    if (*p == '"')
        return skipString(p, end);
    if (*p == '[' || *p == '{') {
        int depth = 0;
        while (p < end) {
            const char c = *p;
            if (c == '"') {
                p = skipString(p, end);
                continue;
            }
            ++p;
            if (c == '[' || c == '{')
                ++depth;
            else if ((c == ']' || c == '}') && --depth == 0)
                return p;
        }
        return end;
    }
    while (p < end && *p != ',' && *p != ']' && *p != '}' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

}  // namespace zelmo::json_scan
