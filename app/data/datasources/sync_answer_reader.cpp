/*
 * Reads a sync answer as it arrives in pieces, so that it need not be in memory whole. feed
 * appends each piece to a buffer that run walks as a state machine: m_expect says what may come
 * next, m_levels which containers are open, and m_value how far an unfinished value has been
 * scanned. Finished list elements wait in queues until take or takeText empties them, and other
 * members are kept parsed. A list element that is too large or found unparsable is dropped and
 * counted, while broken structure throws. finish must follow the last piece, as only it can tell a
 * cut-off answer from one still arriving.
 */
#include "data/datasources/sync_answer_reader.h"

#include "data/datasources/http_client.h"
#include "data/datasources/json_scan.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace zelmo {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Past the string that opens at `from` (on its '"'); -1 while it is not closed.
qsizetype stringEnd(const QByteArray& buf, qsizetype from)
{
    // No progress is kept for names: one split between pieces is scanned again from its opening
    // quote when more bytes come.
    bool escape = false;
    for (qsizetype i = from + 1; i < buf.size(); ++i) {
        const char c = buf.at(i);
        if (escape)
            escape = false;
        else if (c == '\\')
            escape = true;
        else if (c == '"')
            return i + 1;
    }
    return -1;
}

}  // namespace

SyncAnswerReader::SyncAnswerReader(qint64 maxHeldBytes, Shape shape, Elements elements)
    : m_max(maxHeldBytes), m_shape(shape), m_elements(elements)
{
}

void SyncAnswerReader::refuse(const QString& what) const
{
    // m_offset counts the bytes already dropped from the buffer, so the sum is a position in the
    // whole answer.
    throw std::runtime_error(
        QStringLiteral("FormatException: %1 at byte %2").arg(what).arg(m_offset + m_pos).toStdString());
}

void SyncAnswerReader::feed(QByteArrayView piece)
{
    // Empty pieces do not start the answer, so finish accepts an answer of no bytes at all.
    if (piece.isEmpty())
        return;
    m_started = true;
    m_buf.append(piece.data(), piece.size());
    run(false);
    // Only the unfinished value (or token) stays.
    const qsizetype keep = m_value.begin >= 0 ? m_value.begin : m_pos;
    // Positions shift with the removed bytes. A value begun at 40 and scanned up to 100 becomes 0
    // and 60, and m_offset grows by 40.
    if (keep > 0) {
        m_buf.remove(0, keep);
        m_offset += keep;
        m_pos -= keep;
        if (m_value.begin >= 0) {
            m_value.begin -= keep;
            m_value.at -= keep;
        }
    }
    const bool inList =
        !m_levels.empty() && (m_levels.back() == Level::chatsList || m_levels.back() == Level::messagesList);
    // An unfinished list element can be given up, and from here on it is scanned only to find its
    // end. Any other value cannot be left out of the answer, so it falls to the throw below.
    if (held() > m_max && m_value.begin >= 0 && inList)
        m_value.skipping = true;
    if (m_value.skipping) {
        // Only where the scan stands is kept of an element too large to hold.
        m_offset += m_buf.size();
        // Depth and string state live in m_value, not in the buffer, so the scan can go on with
        // the next piece.
        m_buf.clear();
        m_pos = 0;
        m_value.begin = 0;
        m_value.at = 0;
    }
    if (held() > m_max)
        throw std::runtime_error(
            QStringLiteral("A part of the answer held at once is larger than %1 bytes").arg(m_max).toStdString());
}

void SyncAnswerReader::finish()
{
    if (!m_started)
        return;
    // A bare scalar or a partial byte-order mark at the very end has nothing after it to settle
    // it; this last run does.
    run(true);
    if (m_expect != Expect::done)
        refuse(QStringLiteral("The answer ended before it was whole"));
}

bool SyncAnswerReader::reading(List list) const
{
    const Level wanted = list == List::chats ? Level::chatsList : Level::messagesList;
    // True only between the list's '[' and its ']'. Elements may still be waiting in the queue
    // after it turns false.
    return !m_levels.empty() && m_levels.back() == wanted;
}

std::vector<Json> SyncAnswerReader::take(List list, size_t max)
{
    auto& waiting = m_lists[index(list)];
    std::vector<Json> out;
    // Bounded by the queue, so a very large max reserves no more than what is waiting.
    out.reserve(std::min(max, waiting.size()));
    while (out.size() < max && !waiting.empty()) {
        out.push_back(std::move(waiting.front().first));
        m_waitingBytes -= waiting.front().second;
        waiting.pop_front();
    }
    return out;
}

std::vector<SyncAnswerReader::ElementText> SyncAnswerReader::takeText(List list, size_t max)
{
    auto& waiting = m_texts[index(list)];
    std::vector<ElementText> out;
    out.reserve(std::min(max, waiting.size()));
    while (out.size() < max && !waiting.empty()) {
        // The size is read before the move, which may leave the text empty.
        m_waitingBytes -= waiting.front().text.size();
        out.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
    return out;
}

Json SyncAnswerReader::parseElement(const ElementText& element)
{
    // An element kept as text was only scanned for its end, so a bad one throws here, to whoever
    // took it, and is not counted in m_refused.
    const char* b = element.text.constData();
    return parseText(b, b + element.text.size(), element.depthLimit);
}

Json SyncAnswerReader::member(const char* key) const
{
    for (const auto& [name, value] : m_members)
        if (name == key)
            return value;
    return nullptr;
}

bool SyncAnswerReader::contains(const char* key) const
{
    return std::any_of(m_members.begin(), m_members.end(), [key](const auto& m) { return m.first == key; });
}

// An element of "chats" inside "data" has three levels open around it, so its own bound is
// kMaxJsonDepth - 2.
int SyncAnswerReader::depthLimit() const
{
    // The whole answer's nesting bound, counted from where this value stands in it.
    return HttpClient::kMaxJsonDepth + 1 - int(m_levels.size());
}

Json SyncAnswerReader::parse(qsizetype begin, qsizetype end) const
{
    const char* b = m_buf.constData();
    return parseText(b + begin, b + end, depthLimit());
}

Json SyncAnswerReader::parseText(const char* begin, const char* end, int depthLimit)
{
    // Measured before parsing, so the parser is not given text nested past the limit. fromRawData
    // wraps the bytes without copying them.
    if (!json_scan::nestingWithin(QByteArray::fromRawData(begin, end - begin), depthLimit))
        throw Unparsable("JSON nested too deeply");
    try {
        return Json::parse(begin, end);
    } catch (const Json::out_of_range& e) {
        // A number beyond the range of a double, such as 1e999, ends here: one value is at fault,
        // not the structure.
        throw Unparsable(std::string("FormatException: ") + e.what());
    } catch (const Json::parse_error& e) {
        // A string the parser cannot take (not UTF-8, a bare control character, a lone
        // surrogate) in text whose structure is sound; any other fault is the answer's.
        if (std::string_view(e.what()).find("invalid string") != std::string_view::npos)
            throw Unparsable(std::string("FormatException: ") + e.what());
        // valueDone catches only Unparsable, so this ends the whole reading even when the fault is
        // inside a list element, as with a bare word like tru.
        throw std::runtime_error(std::string("FormatException: ") + e.what());
    } catch (const Json::exception& e) {
        throw std::runtime_error(std::string("FormatException: ") + e.what());
    }
}

void SyncAnswerReader::run(bool last)
{
    // Each turn takes one token or finishes one value. A return asks for more bytes and leaves
    // m_pos at the start of whatever is incomplete, so feed keeps it for the next run.
    for (;;) {
        if (m_value.begin >= 0) {
            const qsizetype end = scanValue(last);
            if (end < 0)
                return;
            valueDone(end);
            continue;
        }
        while (m_pos < m_buf.size() && isSpace(m_buf.at(m_pos)))
            ++m_pos;
        // White space before the answer is bounded: a body of nothing else is not read to its end.
        if (m_expect == Expect::body && m_offset + m_pos > kMaxLeadingSpace)
            refuse(QStringLiteral("The answer begins with more than %1 bytes of white space").arg(kMaxLeadingSpace));
        if (m_pos >= m_buf.size())
            return;
        const char c = m_buf.at(m_pos);
        const Level level = m_levels.empty() ? Level::body : m_levels.back();
        const bool inList = level == Level::chatsList || level == Level::messagesList;
        switch (m_expect) {
        case Expect::body:
            // A leading byte-order mark, as the parser allows.
            if (m_offset + m_pos == 0 && c == '\xEF') {
                // The mark's three bytes may be split between pieces, so a shorter buffer waits
                // unless nothing more will come.
                if (m_buf.size() < 3 && !last)
                    return;
                if (!m_buf.startsWith("\xEF\xBB\xBF"))
                    refuse(QStringLiteral("Unexpected byte"));
                m_pos += 3;
                continue;
            }
            if (c == '{') {
                m_levels.push_back(Level::body);
                m_expect = Expect::keyOrEnd;
                ++m_pos;
            } else {
                m_value = Partial{m_pos, m_pos};  // read whole, and refused as not an object
            }
            continue;
        // This state follows '{' and allows '}' at once. After a comma the state is key, which
        // does not, so {"a":1,} is refused.
        case Expect::keyOrEnd:
            if (c == '}') {
                ++m_pos;
                closeLevel();
                continue;
            }
            [[fallthrough]];
        case Expect::key: {
            if (c != '"')
                refuse(QStringLiteral("Expected a member's name"));
            const qsizetype end = stringEnd(m_buf, m_pos);
            if (end < 0)
                return;
            memberKey(m_pos, end);
            m_pos = end;
            m_expect = Expect::colon;
            continue;
        }
        case Expect::colon:
            if (c != ':')
                refuse(QStringLiteral("Expected ':'"));
            ++m_pos;
            m_expect = Expect::value;
            continue;
        case Expect::value:
            // Some containers are entered instead of being scanned as one value, so that their
            // elements come out singly. In a chat list that is a "data" list in the body.
            // Otherwise it is a "data" object in the body, and a "chats" or "messages" list in the
            // body or in "data".
            if (m_shape == Shape::chatList) {
                if (level == Level::body && m_key == "data" && c == '[') {
                    m_levels.push_back(Level::chatsList);
                    m_expect = Expect::elementOrEnd;
                    ++m_pos;
                    continue;
                }
                // Tells valueDone to check the kind of this value and not to store it as a member.
                m_dataValue = level == Level::body && m_key == "data";
            } else if (level == Level::body && m_key == "data") {
                if (c == '{') {
                    m_levels.push_back(Level::answer);
                    m_expect = Expect::keyOrEnd;
                    ++m_pos;
                    continue;
                }
                m_dataValue = true;
            } else if (c == '[' && (m_key == "chats" || m_key == "messages")) {
                m_levels.push_back(m_key == "chats" ? Level::chatsList : Level::messagesList);
                m_expect = Expect::elementOrEnd;
                ++m_pos;
                continue;
            }
            m_value = Partial{m_pos, m_pos};
            continue;
        case Expect::commaOrEnd:
            if (c == ',') {
                ++m_pos;
                // inList was taken before the switch and describes the container this comma stands
                // in.
                m_expect = inList ? Expect::element : Expect::key;
            } else if (c == (inList ? ']' : '}')) {
                ++m_pos;
                closeLevel();
            } else {
                refuse(inList ? QStringLiteral("Expected ',' or the end of the list")
                              : QStringLiteral("Expected ',' or the end of the object"));
            }
            continue;
        case Expect::elementOrEnd:
            if (c == ']') {
                ++m_pos;
                closeLevel();
                continue;
            }
            [[fallthrough]];
        case Expect::element: m_value = Partial{m_pos, m_pos}; continue;
        // White space was skipped above, so only other bytes after the answer are refused.
        case Expect::done: refuse(QStringLiteral("Unexpected text after the answer"));
        }
    }
}

// Gives the position just past the value, or -1 after saving the progress in v.at, so the next
// piece continues there. Brackets are counted without matching their kinds, which is left to the
// parser.
qsizetype SyncAnswerReader::scanValue(bool last)
{
    const char* b = m_buf.constData();
    const qsizetype n = m_buf.size();
    Partial& v = m_value;
    // The kind is settled once, from the first byte. After feed has emptied the buffer of a
    // skipped element, at equals begin again although the next byte lies in the middle of the
    // value, hence the second test.
    if (v.at == v.begin && !v.skipping) {
        const char first = b[v.begin];
        v.scalar = first != '{' && first != '[' && first != '"';
    }
    if (v.scalar) {
        // A bare scalar ends where a delimiter (or the body) does; the parser judges it.
        qsizetype i = v.at;
        while (i < n && !isSpace(b[i]) && b[i] != ',' && b[i] != ']' && b[i] != '}' && b[i] != ':')
            ++i;
        // A scalar that touches the end of the buffer may go on: 12 can still become 123.
        if (i < n || last)
            return i;
        v.at = i;
        return -1;
    }
    // In {"a":"}"} the brace inside the string is not counted, so depth goes to 1 at the first
    // byte and back to 0 only at the last.
    for (qsizetype i = v.at; i < n; ++i) {
        const char c = b[i];
        if (v.inString) {
            if (v.escape)
                v.escape = false;
            else if (c == '\\')
                v.escape = true;
            else if (c == '"') {
                v.inString = false;
                // At depth 0 the string is the value itself; deeper, it is only a part of one.
                if (v.depth == 0)
                    return i + 1;
            }
            continue;
        }
        if (c == '"')
            v.inString = true;
        else if (c == '{' || c == '[')
            ++v.depth;
        else if ((c == '}' || c == ']') && --v.depth == 0)
            return i + 1;
    }
    v.at = n;
    return -1;
}

void SyncAnswerReader::valueDone(qsizetype end)
{
    const qsizetype begin = m_value.begin;
    // Cleared before anything can throw or return, so run no longer takes this value for an
    // unfinished one.
    const bool skipped = std::exchange(m_value, Partial{}).skipping;
    m_pos = end;
    if (skipped) {
        m_expect = Expect::commaOrEnd;
        // Only list elements are ever skipped, so the innermost level is one of the two lists.
        ++m_skipped[m_levels.back() == Level::chatsList ? index(List::chats) : index(List::messages)];
        return;
    }
    const bool element =
        !m_levels.empty() && (m_levels.back() == Level::chatsList || m_levels.back() == Level::messagesList);
    // One too large to hold that ended in the piece that took the reader past its bound (the bound
    // is checked after each piece) is passed over as well.
    if (element && end - begin > m_max) {
        m_expect = Expect::commaOrEnd;
        ++m_skipped[m_levels.back() == Level::chatsList ? index(List::chats) : index(List::messages)];
        return;
    }
    if (element && m_elements == Elements::text) {
        // Kept as it came: whoever takes it parses it.
        const int list = m_levels.back() == Level::chatsList ? index(List::chats) : index(List::messages);
        // The bytes are copied because feed will drop them from the buffer, and the depth limit is
        // noted because other levels may be open by the time the text is parsed.
        m_texts[list].push_back(ElementText{m_buf.mid(begin, end - begin), depthLimit()});
        m_waitingBytes += end - begin;
        m_expect = Expect::commaOrEnd;
        return;
    }
    Json value;
    try {
        value = parse(begin, end);
    } catch (const Unparsable&) {
        // A value outside the lists cannot be passed over without changing the answer, so its
        // failure goes on to the caller.
        if (!element)
            throw;
        // Asking again would bring the same element: it is passed over like one too large.
        m_expect = Expect::commaOrEnd;
        ++m_refused[m_levels.back() == Level::chatsList ? index(List::chats) : index(List::messages)];
        return;
    }
    if (m_levels.empty()) {
        json::asObject(value);  // a body that is not an object: the failure of its kind
        m_expect = Expect::done;
        return;
    }
    m_expect = Expect::commaOrEnd;
    switch (m_levels.back()) {
    case Level::chatsList:
    case Level::messagesList: {
        const int list = m_levels.back() == Level::chatsList ? index(List::chats) : index(List::messages);
        // The text's length is stored beside the parsed value, so take can give back exactly what
        // was added to m_waitingBytes.
        m_lists[list].emplace_back(std::move(value), end - begin);
        m_waitingBytes += end - begin;
        return;
    }
    case Level::body:
        // Reading the flag also resets it, so the next member of the body is stored as usual.
        if (std::exchange(m_dataValue, false)) {
            // "data" that is null leaves the body as the answer (no chats, in a chat list); anything
            // else must be an object (a list, in a chat list).
            if (!value.is_null() && m_shape == Shape::chatList)
                json::asArray(value);
            else if (!value.is_null())
                json::asObject(value);
            return;
        }
        [[fallthrough]];
    case Level::answer: {
        // Members of the body and of a "data" object share one list, and the later of equal names
        // replaces the earlier: {"a":1,"data":{"a":2}} leaves "a" as 2.
        auto same =
            std::find_if(m_members.begin(), m_members.end(), [this](const auto& m) { return m.first == m_key; });
        if (same != m_members.end())
            same->second = std::move(value);
        else
            m_members.emplace_back(m_key, std::move(value));
        return;
    }
    }
}

void SyncAnswerReader::memberKey(qsizetype begin, qsizetype end)
{
    // Parsing decodes escapes before the name is compared with "data" or "chats". No handler
    // surrounds this call, so an unparsable name ends the reading.
    const Json key = parse(begin, end);
    m_key = key.get<std::string>();
}

void SyncAnswerReader::closeLevel()
{
    // Once the level is popped, m_levels cannot tell a list that has ended from one that never
    // began, so the end is noted here.
    if (m_shape == Shape::chatList && m_levels.back() == Level::chatsList)
        m_listClosed = true;
    m_levels.pop_back();
    // Closing the outermost object ends the answer; any other close is followed by a comma or the
    // end of the container around it.
    m_expect = m_levels.empty() ? Expect::done : Expect::commaOrEnd;
}

}  // namespace zelmo
