#pragma once

#include "core/json/json.h"

#include <QByteArray>

#include <string>
#include <utility>
#include <vector>

namespace zelmo {

// The sync answer kept as its checked JSON bytes: its lists are parsed one element at a time and
// its other members on demand, so the whole answer is never held as a parsed tree.
class SyncAnswer {
public:
    // The elements of one list member, parsed one at a time.
    class Elements {
    public:
        // The next element, parsed; false after the last.
        bool next(Json& element);
        bool atEnd() const { return m_at >= m_end; }

    private:
        friend class SyncAnswer;
        QByteArray m_bytes;  // shared with the answer
        qsizetype m_at = 0, m_end = 0;
    };

    SyncAnswer() = default;
    // From a body that passed checkJsonBody: "data" when present and not null, else the body,
    // which must be an object (TypeFailure otherwise, as json::asObject).
    static SyncAnswer fromBody(QByteArray body);
    // The elements of a checked body's "data" list: none when "data" is missing or null; a body
    // that is not an object or a "data" that is not a list raises as json::asObject / asArray.
    static Elements dataList(QByteArray body);

    // A member parsed whole; null when missing.
    Json member(const char* key) const;
    bool contains(const char* key) const { return find(key) != nullptr; }
    // The elements of a list member; none when the member is missing or not a list.
    Elements elements(const char* key) const;

private:
    struct Span {
        qsizetype begin = 0, end = 0;
    };
    const Span* find(const char* key) const;
    Json parse(Span span) const;

    QByteArray m_bytes;
    std::vector<std::pair<std::string, Span>> m_members;  // the answer object's, the last of equal keys kept
};

}  // namespace zelmo
