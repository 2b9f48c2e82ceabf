/*
 * Tells links from other text with one pattern: "zelmo:42" passes, "zelmo:" and "--help" don't.
 */
#include "core/platform/app_links.h"

#include <QRegularExpression>

namespace zelmo {

bool isLinkText(const QString& text)
{
    // Anchored at both ends, so a space anywhere rejects the text.
    static const QRegularExpression scheme(QStringLiteral("\\A[A-Za-z][A-Za-z0-9+.-]*:\\S+\\z"));
    return scheme.match(text).hasMatch();
}

}  // namespace zelmo
