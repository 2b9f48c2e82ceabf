/*
 * Indexes a JSON answer by byte position: one scan of an object notes where each member's value
 * begins and ends, and a value is parsed only when it is asked for. The answer and its element
 * cursors share the bytes, so a cursor stays usable after the answer is gone. The scan checks
 * little itself and relies on a body that has already passed checkJsonBody.
 */
#include "data/datasources/sync_answer.h"

#include "data/datasources/json_scan.h"

#include <algorithm>
#include <cstring>

namespace zelmo {

namespace {

using Members = std::vector<std::pair<std::string, std::pair<const char*, const char*>>>;

// The members of the object at `p` (on its '{'), in order, each key decoded.
Members membersOf(const char* p, const char* end)
{
    // Nested objects and lists are stepped over whole, so only this object's own members are
    // listed. The spans point into the caller's buffer and hold only while it does. Equal keys all
    // appear, and the caller chooses among them.
    Members out;
    p = json_scan::skipSpace(p + 1, end);
    while (p < end && *p == '"') {
        const char* keyEnd = json_scan::skipString(p, end);
        std::string key = std::memchr(p, '\\', size_t(keyEnd - p)) ? Json::parse(p, keyEnd).get<std::string>()
                                                                   : std::string(p + 1, keyEnd - 1);
        p = json_scan::skipSpace(keyEnd, end);
        p = json_scan::skipSpace(p + 1, end);  // past ':'
        const char* valueEnd = json_scan::skipValue(p, end);
        out.emplace_back(std::move(key), std::make_pair(p, valueEnd));
        p = json_scan::skipSpace(valueEnd, end);
        if (p < end && *p == ',')
            p = json_scan::skipSpace(p + 1, end);
    }
    return out;
}

bool isNull(const char* begin, const char* end)
{
    return end - begin == 4 && std::memcmp(begin, "null", 4) == 0;
}

}  // namespace

SyncAnswer SyncAnswer::fromBody(QByteArray body)
{
    const char* const base = body.constData();
    const char* const end = base + body.size();
    const char* begin = json_scan::skipSpace(base, end);
    const char* stop = json_scan::skipValue(begin, end);
    if (begin < end && *begin == '{') {
        // The last "data", as the parser keeps the last of equal keys.
        const Members top = membersOf(begin, end);
        for (auto it = top.rbegin(); it != top.rend(); ++it) {
            if (it->first != "data")
                continue;
            // A null in the last "data" ends the search too: {"data":{},"data":null} is answered
            // by the body itself, not by the earlier object.
            if (!isNull(it->second.first, it->second.second)) {
                begin = it->second.first;
                stop = it->second.second;
            }
            break;
        }
    }
    if (begin >= end || *begin != '{') {
        // Not an object: the failure of its kind.
        json::asObject(begin < end ? Json::parse(begin, stop) : Json());
        return {};
    }
    SyncAnswer answer;
    for (auto& [key, span] : membersOf(begin, stop)) {
        // Offsets count from the start of the body, even for members inside "data": in
        // {"data":{"a":1}} the value of "a" spans 13 to 14.
        const Span s{span.first - base, span.second - base};
        auto same = std::find_if(answer.m_members.begin(), answer.m_members.end(),
                                 [&name = key](const auto& m) { return m.first == name; });
        if (same != answer.m_members.end())
            same->second = s;
        else
            answer.m_members.emplace_back(std::move(key), s);
    }
    answer.m_bytes = std::move(body);
    return answer;
}

SyncAnswer::Elements SyncAnswer::dataList(QByteArray body)
{
    const char* const base = body.constData();
    const char* const end = base + body.size();
    const char* begin = json_scan::skipSpace(base, end);
    if (begin >= end || *begin != '{') {
        json::asObject(begin < end ? Json::parse(begin, json_scan::skipValue(begin, end)) : Json());
        return {};
    }
    const Members top = membersOf(begin, end);
    const auto data = std::find_if(top.rbegin(), top.rend(), [](const auto& m) { return m.first == "data"; });
    if (data == top.rend() || isNull(data->second.first, data->second.second))
        return {};
    const auto [first, last] = data->second;
    if (*first != '[' || last - first < 2) {
        json::asArray(Json::parse(first, last));
        return {};
    }
    Elements out;
    // For {"data":[1,2]} the cursor starts at 9 and ends at 12. In an empty list both fall on the
    // ']', so atEnd is true at once.
    out.m_at = json_scan::skipSpace(first + 1, last) - base;
    out.m_end = (last - 1) - base;  // on the closing ']'
    out.m_bytes = std::move(body);
    return out;
}

const SyncAnswer::Span* SyncAnswer::find(const char* key) const
{
    for (const auto& [name, span] : m_members)
        if (name == key)
            return &span;
    return nullptr;
}

Json SyncAnswer::parse(Span span) const
{
    return Json::parse(m_bytes.constData() + span.begin, m_bytes.constData() + span.end);
}

Json SyncAnswer::member(const char* key) const
{
    // Each call parses the text again. A missing member and one that is null look alike here;
    // contains tells them apart.
    const Span* span = find(key);
    return span ? parse(*span) : Json();
}

SyncAnswer::Elements SyncAnswer::elements(const char* key) const
{
    Elements out;
    const Span* span = find(key);
    // A member of another kind gives an empty cursor without failing, where dataList throws.
    if (!span || span->end - span->begin < 2 || m_bytes.at(span->begin) != '[')
        return out;
    out.m_bytes = m_bytes;
    const char* base = m_bytes.constData();
    out.m_at = json_scan::skipSpace(base + span->begin + 1, base + span->end) - base;
    out.m_end = span->end - 1;  // on the closing ']'
    return out;
}

bool SyncAnswer::Elements::next(Json& element)
{
    const char* base = m_bytes.constData();
    const char* end = base + m_end;
    const char* p = json_scan::skipSpace(base + m_at, end);
    if (p >= end) {
        m_at = m_end;
        return false;
    }
    const char* stop = json_scan::skipValue(p, end);
    // If this throws, the position has not moved, so another call meets the same element.
    element = Json::parse(p, stop);
    p = json_scan::skipSpace(stop, end);
    // The comma is passed now and not on the next call, so that atEnd is already true once the
    // last element has been read.
    if (p < end && *p == ',')
        ++p;
    m_at = json_scan::skipSpace(p, end) - base;
    return true;
}

}  // namespace zelmo
