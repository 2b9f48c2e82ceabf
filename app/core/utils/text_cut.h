#pragma once

#include <QString>

namespace zelmo {

// The largest cut position at most `limit` (UTF-16 units) that does not split a surrogate pair.
qsizetype safeCutPosition(QStringView text, qsizetype limit);
inline qsizetype safeCutPosition(const QString& text, qsizetype limit)
{
    return safeCutPosition(QStringView(text), limit);
}

// The first `limit` units of the text, one unit less when the cut would split a surrogate pair.
QString safeLeft(const QString& text, qsizetype limit);

}  // namespace zelmo
