#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zelmo::intl {

// The process-wide current locale name that every message and plural lookup reads. Reading it
// while nothing has set it sets it to "en_US". Setting an empty name returns it to unset.
QString currentLocale();
void setCurrentLocale(const QString& name);

// Counts every change that can alter which catalogue answers a message name: a new current
// locale, a catalogue registered, a lookup replaced. Work derived from them is redone when it moves.
quint64 textsRevision();
void noteTextsChanged();

// "pt-br" -> "pt_BR"; names shorter than five characters and names without a separator after
// two or three letters stay as they are; "C" becomes "en_ISO".
QString canonicalizedLocale(const QString& name);
// The language part in small letters ("pt_BR" -> "pt").
QString shortLocale(const QString& name);
// The other spelling of a language whose code was renamed (iw/he, fil/tl, id/in, no/nb).
QString localeAlias(const QString& name);

// The first of the name's spellings (itself, canonical, short, aliases, "fallback") that passes
// exists(); none when no spelling does.
std::optional<QString> verifiedLocale(const QString& name, const std::function<bool(const QString&)>& exists);

}  // namespace zelmo::intl
