#include "core/utils/text_cut.h"

namespace zelmo {

qsizetype safeCutPosition(QStringView text, qsizetype limit)
{
    if (limit >= text.size())
        return text.size();
    if (limit <= 0)
        return 0;
    // A cut between a high and a low surrogate would leave half a character on each side.
    if (text.at(limit - 1).isHighSurrogate() && text.at(limit).isLowSurrogate())
        return limit - 1;
    return limit;
}

QString safeLeft(const QString& text, qsizetype limit)
{
    return text.left(safeCutPosition(text, limit));
}

}  // namespace zelmo
