#pragma once

#include "core/intl/locale_names.h"
#include "core/intl/message_lookup.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace zelmo::intl {

// The catalogues registered so far, looked up under the current locale. Until the first
// initialise() it is a placeholder that answers nothing, so every accessor shows its default.
class CompositeMessageLookup {
public:
    using Finder = std::function<const MessageLookup*(const QString& localeName)>;

    // A new lookup (also one assigned over the process-wide one) counts as a change of texts.
    CompositeMessageLookup() { noteTextsChanged(); }

    bool isInitialised() const { return m_initialised; }
    void initialise()
    {
        if (!m_initialised)
            noteTextsChanged();
        m_initialised = true;
    }
    // Back to the placeholder (the registrations stay), as before the first initialise().
    void uninitialise()
    {
        m_initialised = false;
        m_cachedLocale.reset();
        m_cachedCatalogue = nullptr;
        noteTextsChanged();
    }

    bool localeExists(const QString& localeName) const { return m_catalogues.contains(localeName); }
    // Registers the finder's catalogue under the name and its canonical form; a name that is
    // already registered is left alone. Registrations are never removed.
    void addLocale(const QString& localeName, const Finder& finder);

    // The catalogue that answers for the current locale; none while uninitialised.
    const MessageLookup* currentCatalogue();

private:
    const MessageLookup* catalogueForCurrentLocale();

    bool m_initialised = false;
    QHash<QString, const MessageLookup*> m_catalogues;
    // The last locale asked for and the catalogue found for it (possibly none).
    std::optional<QString> m_cachedLocale;
    const MessageLookup* m_cachedCatalogue = nullptr;
};

// The process-wide lookup every accessor reads (UI thread only).
CompositeMessageLookup& messageLookup();

}  // namespace zelmo::intl
