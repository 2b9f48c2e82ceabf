#include "core/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelmo::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Escapes UTF-8 bytes as dump() does: quote, backslash and control characters; the rest as is.
void appendEscaped(QByteArray& out, const char* s, qsizetype n)
{
    qsizetype plain = 0;  // start of the run not yet copied
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        default: {
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(u, 6);
        }
        }
    }
    out.append(s + plain, n - plain);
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

Writer& Writer::beginObject()
{
    separate();
    m_out.append('{');
    m_needComma = false;
    return *this;
}

Writer& Writer::endObject()
{
    m_out.append('}');
    m_needComma = true;
    return *this;
}

Writer& Writer::beginArray()
{
    separate();
    m_out.append('[');
    m_needComma = false;
    return *this;
}

Writer& Writer::endArray()
{
    m_out.append(']');
    m_needComma = true;
    return *this;
}

Writer& Writer::key(QByteArrayView name)
{
    // Comma, quotes and colon in one append: a stored row writes some thirty keys.
    char buf[64];
    if (name.size() > qsizetype(sizeof buf) - 4) {
        separate();
        m_out.append('"').append(name.data(), name.size()).append("\":", 2);
    } else {
        char* p = buf;
        if (m_needComma)
            *p++ = ',';
        *p++ = '"';
        std::copy_n(name.data(), name.size(), p);
        p += name.size();
        *p++ = '"';
        *p++ = ':';
        m_out.append(buf, p - buf);
    }
    m_needComma = false;
    return *this;
}

Writer& Writer::null()
{
    separate();
    m_out.append("null", 4);
    m_needComma = true;
    return *this;
}

Writer& Writer::integer(qint64 value)
{
    char buf[24];
    char* start = buf;
    if (m_needComma)
        *start++ = ',';
    const auto r = std::to_chars(start, buf + sizeof buf, value);
    m_out.append(buf, r.ptr - buf);
    m_needComma = true;
    return *this;
}

Writer& Writer::number(double value)
{
    if (!std::isfinite(value))
        return null();
    char buf[32];
    char* start = buf;
    if (m_needComma)
        *start++ = ',';
    const auto r = std::to_chars(start, buf + sizeof buf - 2, value);  // shortest text that reads back
    char* end = r.ptr;
    // Keep it a decimal on reading back: 55 would come back as an integer.
    bool integral = true;
    for (const char* p = start; p != end; ++p)
        integral = integral && *p != '.' && *p != 'e';
    if (integral) {
        *end++ = '.';
        *end++ = '0';
    }
    m_out.append(buf, end - buf);
    m_needComma = true;
    return *this;
}

Writer& Writer::boolean(bool value)
{
    separate();
    if (value)
        m_out.append("true", 4);
    else
        m_out.append("false", 5);
    m_needComma = true;
    return *this;
}

Writer& Writer::string(QStringView text)
{
    separate();
    m_out.append('"');
    if (isAscii(text)) {
        // Latin-1 of ASCII text is its UTF-8: escaped chunk by chunk, no conversion buffer.
        const char16_t* s = text.utf16();
        char chunk[256];
        for (qsizetype done = 0; done < text.size();) {
            const qsizetype n = std::min<qsizetype>(qsizetype(sizeof chunk), text.size() - done);
            for (qsizetype i = 0; i < n; ++i)
                chunk[i] = char(s[done + i]);
            appendEscaped(m_out, chunk, n);
            done += n;
        }
    } else {
        // The same conversion dump() got its text from (lone surrogates replaced alike).
        const QByteArray utf8 = text.toUtf8();
        appendEscaped(m_out, utf8.constData(), utf8.size());
    }
    m_out.append('"');
    m_needComma = true;
    return *this;
}

Writer& Writer::optString(const std::optional<QString>& text) { return text ? string(QStringView(*text)) : null(); }

Writer& Writer::raw(QByteArrayView json)
{
    separate();
    m_out.append(json.data(), json.size());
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
