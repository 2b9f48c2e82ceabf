#pragma once

#include "core/intl/locale_id.h"
#include "core/intl/message_lookup.h"

#include <QList>
#include <QString>

namespace zelmo {

// Every text the application shows in the user's language: one getter per fixed text, one
// method per text with parameters (see texts/intl/message_set.def). An instance carries no
// locale: each read asks the current locale's catalogue; a name it lacks shows the English text
// (the Russian one while the language is Russian or before any language is loaded).
class AppLocalizations {
public:
    // The texts of the current UI language. The whole application is one localization scope,
    // so no widget needs to be named.
    static AppLocalizations current();

    // Makes the locale the current UI language, registering its catalogue. When the language
    // changes, every top-level widget gets a QEvent::LanguageChange (posted, so widgets
    // retranslate on the next turn of the event loop). Completes at once.
    static AppLocalizations load(const LocaleId& locale);
    // Back to the state before the first load: no language loaded, every text its default (tests
    // that share one process start each case from there).
    static void resetForTests();

#define ZELMO_PARAM_Text const QString&
#define ZELMO_PARAM_Int qint64
#define ZELMO_TEXT(name) QString name() const;
#define ZELMO_TEXT_NAMED(function, name) QString function() const;
#define ZELMO_TEXT_1(name, T1, p1) QString name(ZELMO_PARAM_##T1 p1) const;
#define ZELMO_TEXT_2(name, T1, p1, T2, p2) QString name(ZELMO_PARAM_##T1 p1, ZELMO_PARAM_##T2 p2) const;
#define ZELMO_TEXT_3(name, T1, p1, T2, p2, T3, p3)                                                                     \
    QString name(ZELMO_PARAM_##T1 p1, ZELMO_PARAM_##T2 p2, ZELMO_PARAM_##T3 p3) const;
#define ZELMO_PLURAL(name, count) QString name(qint64 count) const;
#define ZELMO_PLURAL_2(name, count, T2, p2) QString name(qint64 count, ZELMO_PARAM_##T2 p2) const;
#define ZELMO_TEXT_FIXED_ARG(name, value) QString name() const;
#define ZELMO_NO_ACCESSOR(name, arity)
#include "texts/intl/message_set.def"
#define ZELMO_CATALOGUE_TEXT(name) ZELMO_TEXT(name)
#define ZELMO_CATALOGUE_TEXT_1(name, T1, p1) ZELMO_TEXT_1(name, T1, p1)
#include "texts/intl/extra_message_set.def"
#undef ZELMO_CATALOGUE_TEXT
#undef ZELMO_CATALOGUE_TEXT_1
#undef ZELMO_PARAM_Text
#undef ZELMO_PARAM_Int
#undef ZELMO_TEXT
#undef ZELMO_TEXT_NAMED
#undef ZELMO_TEXT_1
#undef ZELMO_TEXT_2
#undef ZELMO_TEXT_3
#undef ZELMO_PLURAL
#undef ZELMO_PLURAL_2
#undef ZELMO_TEXT_FIXED_ARG
#undef ZELMO_NO_ACCESSOR

private:
    // The current catalogue's text of the message, else the fallback catalogue's, else the
    // project's own text of that name.
    static QString message(const QString& name, intl::MessageArgs args = {});
};

// Answers which UI locales have texts and loads the accessor for one.
class AppLocalizationDelegate {
public:
    // Russian first, then the other 24 languages by code; language codes only.
    static const QList<LocaleId>& supportedLocales();

    // True when the locale's language is one of the supported ones (script and country ignored).
    bool isSupported(const LocaleId& locale) const;
    AppLocalizations load(const LocaleId& locale) const { return AppLocalizations::load(locale); }
};

}  // namespace zelmo
