#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zelmo::json {

// Appends the UTF-8 form of `text` (as QString::toUtf8 gives it), without a temporary for ASCII text.
void appendUtf8(QByteArray& out, QStringView text);

// Appends compact JSON text to a buffer in the order the calls come, without building a value
// first: for hot writes whose key order is fixed. Keys are written as given (plain ASCII names);
// text values are escaped. Numbers that are not finite are written as null, as dump() does.
// The buffer is grown ahead and written through a pointer; it holds exactly the text written
// once the writer is gone, so read it only after that.
class Writer {
public:
    explicit Writer(QByteArray& out) : m_out(out), m_pos(out.size()), m_end(out.size()) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { m_out.resize(m_pos); }

    Writer& beginObject();
    Writer& endObject();
    Writer& beginArray();
    Writer& endArray();
    Writer& key(QByteArrayView name);

    Writer& null();
    Writer& integer(qint64 value);
    Writer& number(double value);
    Writer& boolean(bool value);
    Writer& string(QStringView text);
    // Where the last string value's UTF-8 lies in the buffer (between its quotes) when nothing in
    // it was escaped, so the text can be used from there; start is -1 otherwise.
    struct Span {
        qsizetype start = -1;
        qsizetype size = 0;
    };
    Span lastVerbatimString() const { return m_lastVerbatim; }
    // null when absent.
    Writer& optString(const std::optional<QString>& text);
    // Text that already is one encoded JSON value.
    Writer& raw(QByteArrayView json);
    // Number lists as polygon rings and square corners keep them: every number a decimal.
    Writer& points(const QList<QList<double>>& points);
    Writer& rings(const QList<QList<QList<double>>>& rings);

private:
    // A pointer to at least `n` writable bytes at the end of the text.
    char* room(qsizetype n)
    {
        if (m_end - m_pos < n)
            grow(n);
        return m_base + m_pos;
    }
    void grow(qsizetype n);
    void put(char c)
    {
        *room(1) = c;
        ++m_pos;
    }
    void put(const char* s, qsizetype n);
    void separate()
    {
        if (m_needComma)
            put(',');
    }
    // UTF-8 bytes, or UTF-16 units while they are ASCII, escaped as dump() does; false when
    // something needed escaping, nothing at the first UTF-16 unit that is not ASCII.
    template <typename Unit>
    std::optional<bool> escaped(const Unit* s, qsizetype n);

    QByteArray& m_out;
    char* m_base = nullptr;  // m_out's bytes; m_out is sized to m_end while the writer writes
    qsizetype m_pos;
    qsizetype m_end;
    bool m_needComma = false;
    Span m_lastVerbatim;
};

}  // namespace zelmo::json
