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
class Writer {
public:
    explicit Writer(QByteArray& out) : m_out(out) {}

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
    // null when absent.
    Writer& optString(const std::optional<QString>& text);
    // Text that already is one encoded JSON value.
    Writer& raw(QByteArrayView json);
    // Number lists as polygon rings and square corners keep them: every number a decimal.
    Writer& points(const QList<QList<double>>& points);
    Writer& rings(const QList<QList<QList<double>>>& rings);

private:
    void separate()
    {
        if (m_needComma)
            m_out.append(',');
    }

    QByteArray& m_out;
    bool m_needComma = false;
};

}  // namespace zelmo::json
