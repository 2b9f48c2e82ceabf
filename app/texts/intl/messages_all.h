#pragma once

#include "core/intl/message_lookup.h"
#include "texts/intl/message_set.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>

namespace zelmo::intl {

// The 25 catalogue codes, Russian among them, in the registry's order (ar … zh).
std::span<const QStringView> catalogueCodes();

// The catalogue code a locale name resolves to (itself, canonical form, language part, alias):
// "pt_BR" -> "pt", "nb" -> "no"; none when it matches no code.
std::optional<QString> catalogueCodeFor(const QString& localeName);

// Registers the catalogue of the locale (found through its canonical form, language part or
// alias) with the process-wide lookup. True when the registry knows a catalogue code for the
// name, whether or not that catalogue's data is present yet; false for any other name.
bool initializeMessages(const QString& localeName);

// The catalogue registered under exactly this code, built from its data file on first request
// and kept; none for other names and for codes whose data file is not present.
const MessageLookup* findExact(const QString& localeName);
bool messagesExistFor(const QString& localeName);
const MessageLookup* findGeneratedMessagesFor(const QString& localeName);

// The Russian catalogue, source of every accessor's default text.
const MessageLookup& defaultCatalogue();

// True while the texts are Russian: the current locale resolves to Russian, or no language has
// been loaded yet (every text is then its Russian default).
bool russianTextsCurrent();

// What a name the current catalogue lacks shows: the English catalogue, or the Russian one while
// russianTextsCurrent(). A reader of English or German must never meet Russian.
const MessageLookup& fallbackCatalogue();

// The language the texts are in, as a catalogue code, for formatting dates to match them: "ru"
// while russianTextsCurrent(), else the current locale's catalogue code, else "en".
QString textsLanguage();

struct ParsedCatalogue {
    std::unique_ptr<MessageLookup> catalogue;  // none when the data is not a JSON object
    QStringList problems;                      // entries left out, and why
};

// Reads a catalogue data file: an object from message name to text, or to an object of plural
// forms ("zero" … "other"). An entry whose name is not in the message set, whose kind differs
// from it, or whose placeholders are not each of {0} … {arity-1} exactly once is left out, so
// its default text shows instead.
// The names and kinds come from the message set, or from another set given as infoFor.
ParsedCatalogue parseCatalogue(const QString& localeName, const QByteArray& json,
                               const MessageInfo* (*infoFor)(QStringView) = findMessageInfo);

// The project's own texts in the language of the texts (textsLanguage()), and the ones shown
// for a name that language lacks: Russian while russianTextsCurrent(), English otherwise.
const MessageLookup& extraTexts();
const MessageLookup& extraFallbackTexts();

// The entry a message name shows now: the current locale's catalogue's, else the fallback
// catalogue's, else the project's own text in the language of the texts, else in its fallback
// language; none when no catalogue has the name. The chain is followed once per change of
// locale or catalogues (textsRevision()), so a read is one hash lookup.
const MessageEntry* resolvedEntry(const QString& name);

}  // namespace zelmo::intl
