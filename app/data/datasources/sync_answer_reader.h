#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelmo {

// The sync answer read as it arrives, a piece at a time: each element of its "chats" and
// "messages" lists is parsed as soon as it is whole and waits to be taken; its other members are
// parsed whole. What is held at once (the unfinished value and the elements not yet taken) stays
// within a bound, whatever the length of the answer.
//
// The answer is the body's "data" object, or the body itself when "data" is missing or null.
// Text that is not well-formed JSON is refused (std::runtime_error "FormatException: …") at the
// piece that shows it; an answer that is not an object raises as json::asObject does.
//
// The chat list is read the same way (`Shape::chatList`): the body's "data" list, its elements
// taken as List::chats; a missing or null "data" is an empty list, but not a whole one
// (`wholeList`): only an explicit list read to its end says which chats the user is in.
//
// An element of a list larger than the bound is passed over without being held, and counted
// (`skipped`); so is one the parser refuses (a number beyond a double, nesting past the bound,
// text that is not UTF-8), counted apart (`refused`): the rest of the answer is read on.
//
// With `Elements::text` the lists' elements are kept as their text and not parsed: the taker
// parses them (`parseElement`), off the UI thread if it likes, and counts what it refuses.
class SyncAnswerReader {
public:
    enum class List { chats, messages };
    enum class Shape { syncAnswer, chatList };
    enum class Elements { parsed, text };

    explicit SyncAnswerReader(qint64 maxHeldBytes, Shape shape = Shape::syncAnswer,
                              Elements elements = Elements::parsed);
    // White space before the answer's first value, at most.
    static constexpr qint64 kMaxLeadingSpace = 4096;

    // The next piece of the body. Throws on text that is not well-formed, and when a single value
    // or what waits to be taken grows past the bound.
    void feed(QByteArrayView piece);
    // After the last piece: throws unless the answer was one whole object.
    void finish();
    // Whether any of the body came.
    bool started() const { return m_started; }

    // Elements of the list read and not yet taken, oldest first, at most `max`.
    std::vector<Json> take(List list, size_t max);

    // An element kept as its text, with the nesting it may still use.
    struct ElementText {
        QByteArray text;
        int depthLimit = 0;
    };
    // Well-formed text the parser refuses (a number beyond a double, nesting past the bound, a
    // string it cannot take): in a list, the element is passed over.
    struct Unparsable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // Elements::text: as `take`, their text.
    std::vector<ElementText> takeText(List list, size_t max);
    // An element's value, as the reader parses it: Unparsable when the parser refuses it, any
    // other failure when the answer is not well-formed. Safe on any thread.
    static Json parseElement(const ElementText& element);
    // Elements::text: elements the taker's parse refused, counted with the reader's own.
    void countRefused(List list, int count) { m_refused[index(list)] += count; }
    size_t waiting(List list) const { return m_lists[index(list)].size() + m_texts[index(list)].size(); }
    // Whether the list is still being read (more of its elements may come).
    bool reading(List list) const;
    // Elements of the list passed over for their size so far.
    int skipped(List list) const { return m_skipped[index(list)]; }
    // Elements of the list passed over because the parser refused them.
    int refused(List list) const { return m_refused[index(list)]; }
    // A chat list's answer carried an explicit "data" list and it was read whole.
    bool wholeList() const { return m_listClosed && m_expect == Expect::done; }

    // A member other than the two lists, parsed whole; null when missing. The last of equal keys.
    Json member(const char* key) const;
    bool contains(const char* key) const;

private:
    // Where the scan stands in the body's structure.
    enum class Expect { body, key, keyOrEnd, colon, value, commaOrEnd, element, elementOrEnd, done };
    // An object or list the scan is inside of: the body, the "data" object, or one of the lists.
    enum class Level { body, answer, chatsList, messagesList };
    // An unfinished value: where it starts in the buffer and how far it was scanned.
    struct Partial {
        qsizetype begin = -1;
        qsizetype at = 0;
        int depth = 0;
        bool inString = false;
        bool escape = false;
        bool scalar = false;    // a bare number or word: it ends at a delimiter
        bool skipping = false;  // over the bound: scanned to its end, not held
    };
    static constexpr int index(List list) { return list == List::chats ? 0 : 1; }

    void run(bool last);
    // The end of the value starting at m_value.begin, or -1 while it is not whole.
    qsizetype scanValue(bool last);
    void valueDone(qsizetype end);
    void memberKey(qsizetype begin, qsizetype end);
    void closeLevel();
    Json parse(qsizetype begin, qsizetype end) const;
    static Json parseText(const char* begin, const char* end, int depthLimit);
    // The nesting an element or member starting here may still use.
    int depthLimit() const;
    [[noreturn]] void refuse(const QString& what) const;
    qint64 held() const { return m_buf.size() + m_waitingBytes; }

    const qint64 m_max;
    const Shape m_shape;
    const Elements m_elements;
    int m_skipped[2] = {0, 0};
    int m_refused[2] = {0, 0};
    bool m_listClosed = false;  // the chat list's "data" list reached its end
    QByteArray m_buf;           // from the first byte not yet consumed
    qsizetype m_pos = 0;
    qint64 m_offset = 0;  // of m_buf's first byte in the body, for the failures' positions
    bool m_started = false;
    Expect m_expect = Expect::body;
    std::vector<Level> m_levels;
    std::string m_key;  // the member whose value comes next
    Partial m_value;
    // The value is the body's "data" when it is not an object: kept to be read as the body.
    bool m_dataValue = false;

    std::deque<std::pair<Json, qsizetype>> m_lists[2];  // each element and its size in the answer
    std::deque<ElementText> m_texts[2];                 // Elements::text: each element's text
    qint64 m_waitingBytes = 0;
    std::vector<std::pair<std::string, Json>> m_members;
};

}  // namespace zelmo
