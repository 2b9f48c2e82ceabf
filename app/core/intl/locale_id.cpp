/*
 * Builds a locale identifier and writes it as text. Deprecated codes are swapped in the
 * constructor, so equality and toString() work on the current codes alone.
 */
#include "core/intl/locale_id.h"

namespace zelmo {

namespace {

template <size_t N>
QString replaced(const QString& code, const std::pair<const char16_t*, const char16_t*> (&table)[N])
{
    // The comparison is exact and case-sensitive: "iw" becomes "he", while "IW" passes through
    // unchanged.
    for (const auto& [deprecated, preferred] : table) {
        if (code == QStringView(deprecated))
            return QString::fromUtf16(preferred);
    }
    return code;
}

}  // namespace

LocaleId::LocaleId(const QString& languageCode, std::optional<QString> scriptCode, std::optional<QString> countryCode)
    : m_script(std::move(scriptCode))
{
    static const std::pair<const char16_t*, const char16_t*> languages[] = {
        {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"}};
    static const std::pair<const char16_t*, const char16_t*> countries[] = {
        {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"}};
    // Language and country have separate tables, and the script is kept as given: "iw" with
    // country "DD" ends up as "he_DE".
    m_language = replaced(languageCode, languages);
    if (countryCode)
        m_country = replaced(*countryCode, countries);
}

QString LocaleId::toString() const
{
    QString out = m_language;
    if (m_script)
        out += u'_' + *m_script;
    if (m_country)
        out += u'_' + *m_country;
    return out;
}

}  // namespace zelmo
