/*
 * Holds the current locale name with a revision counter, and turns a locale name into the
 * spellings under which data for it may be registered. setCurrentLocale() moves the counter
 * through noteTextsChanged(), so that readers of textsRevision() can tell when to redo their work.
 * verifiedLocale() builds its candidates from the three spelling functions and leaves the test to
 * the caller, which lets catalogues and plural rules share one search.
 */
#include "core/intl/locale_names.h"

namespace zelmo::intl {

namespace {

QString& currentLocaleStorage()
{
    static QString name;
    return name;
}

quint64& textsRevisionStorage()
{
    static quint64 revision = 0;
    return revision;
}

bool isSeparator(QChar c)
{
    return c == u'-' || c == u'_';
}

// Looks only behind a language code of two or three letters: "pt-BR" gives 2, "fil_PH" gives 3,
// "en" gives -1.
qsizetype separatorIndex(const QString& name)
{
    if (name.size() < 3)
        return -1;
    if (isSeparator(name[2]))
        return 2;
    if (name.size() < 4)
        return -1;
    if (isSeparator(name[3]))
        return 3;
    return -1;
}

}  // namespace

QString currentLocale()
{
    QString& name = currentLocaleStorage();
    if (name.isEmpty())
        name = QStringLiteral("en_US");
    return name;
}

void setCurrentLocale(const QString& name)
{
    QString& current = currentLocaleStorage();
    // Setting the same name again leaves the revision alone, so work derived from it is kept.
    if (current == name)
        return;
    current = name;
    noteTextsChanged();
}

quint64 textsRevision()
{
    return textsRevisionStorage();
}

void noteTextsChanged()
{
    ++textsRevisionStorage();
}

QString canonicalizedLocale(const QString& name)
{
    if (name == u"C")
        return QStringLiteral("en_ISO");
    if (name.size() < 5)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (sep < 0)
        return name;
    QString region = name.mid(sep + 1);
    // Only a short region is put in capitals; a longer part keeps its case, so "zh-Hant" becomes
    // "zh_Hant".
    if (region.size() <= 3)
        region = region.toUpper();
    return name.left(sep) + u'_' + region;
}

QString shortLocale(const QString& name)
{
    if (name == u"invalid")
        return QStringLiteral("in");
    if (name.size() < 2)
        return name;
    const qsizetype sep = separatorIndex(name);
    if (sep < 0)
        return name.size() < 4 ? name.toLower() : name;
    return name.left(sep).toLower();
}

QString localeAlias(const QString& name)
{
    static const std::pair<const char16_t*, const char16_t*> pairs[] = {
        {u"iw", u"he"}, {u"fil", u"tl"}, {u"id", u"in"}, {u"no", u"nb"}};
    // Each pair is read in both directions. A name without a pair comes back unchanged, which
    // makes it a harmless repeat among the candidates.
    for (const auto& [a, b] : pairs) {
        if (name == QStringView(a))
            return QString::fromUtf16(b);
        if (name == QStringView(b))
            return QString::fromUtf16(a);
    }
    return name;
}

std::optional<QString> verifiedLocale(const QString& name, const std::function<bool(const QString&)>& exists)
{
    const QString canonical = canonicalizedLocale(name);
    const QString shortName = shortLocale(name);
    // The order runs from most to least specific. For "pt-br" with only "pt" registered, "pt-br"
    // and "pt_BR" fail and "pt" is returned.
    const QString candidates[] = {name,
                                  canonical,
                                  shortName,
                                  localeAlias(name),
                                  localeAlias(shortName),
                                  localeAlias(canonical),
                                  QStringLiteral("fallback")};
    for (const QString& candidate : candidates) {
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

}  // namespace zelmo::intl
