/*
 * Keeps a table of message catalogues by locale name and finds the one for the process-wide
 * current locale. addLocale() fills the table, and currentCatalogue() searches it through
 * verifiedLocale() and remembers the last answer. The table holds plain pointers, so a catalogue
 * must outlive its registration.
 */
#include "core/intl/composite_message_lookup.h"

#include "core/intl/locale_names.h"

namespace zelmo::intl {

void CompositeMessageLookup::addLocale(const QString& localeName, const Finder& finder)
{
    if (localeExists(localeName))
        return;
    const QString canonical = canonicalizedLocale(localeName);
    const MessageLookup* catalogue = finder(canonical);
    // Nothing is recorded in this case, so a later call with the same name asks the finder again.
    if (!catalogue)
        return;
    m_catalogues.insert(localeName, catalogue);
    m_catalogues.insert(canonical, catalogue);
    noteTextsChanged();
    if (m_cachedLocale == localeName) {
        m_cachedLocale.reset();
        m_cachedCatalogue = nullptr;
    }
}

const MessageLookup* CompositeMessageLookup::catalogueForCurrentLocale()
{
    const QString locale = currentLocale();
    if (m_cachedLocale == locale)
        return m_cachedCatalogue;
    const QString verified =
        verifiedLocale(locale, [this](const QString& candidate) { return localeExists(candidate); }).value_or(locale);
    m_cachedLocale = locale;
    // A miss is remembered as null too, so the spellings are not tried again on the next call.
    m_cachedCatalogue = m_catalogues.value(verified, nullptr);
    return m_cachedCatalogue;
}

const MessageLookup* CompositeMessageLookup::currentCatalogue()
{
    return m_initialised ? catalogueForCurrentLocale() : nullptr;
}

CompositeMessageLookup& messageLookup()
{
    static CompositeMessageLookup lookup;
    return lookup;
}

}  // namespace zelmo::intl
