/*
 * Switches the UI language and defines the text accessors. load() registers a catalogue, makes its
 * locale current and, when the locale differs from the last one loaded, tells the top-level
 * widgets. The macros below turn each line of the two .def files into a method that passes its
 * name and arguments to message(), which finds the entry through resolvedEntry(). Since the
 * language is process-wide state, an instance obtained before a load reads the new texts after it.
 */
#include "texts/l10n/app_localizations.h"

#include "core/intl/composite_message_lookup.h"
#include "core/intl/locale_names.h"
#include "core/locale/locale_service.h"
#include "core/utils/text_direction.h"
#include "texts/intl/messages_all.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <optional>

namespace zelmo {

namespace {

void announceLanguageChange()
{
    // Without an application object, or with one that is not a QApplication, there are no widgets
    // to tell.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Each widget needs its own heap event, since postEvent() takes ownership of it. QWidget
    // passes a language change on to its children.
    for (QWidget* widget : QApplication::topLevelWidgets())
        QCoreApplication::postEvent(widget, new QEvent(QEvent::LanguageChange));
}

// The locale the last load made current; none before the first.
std::optional<QString>& loadedLocale()
{
    static std::optional<QString> loaded;
    return loaded;
}

}  // namespace

AppLocalizations AppLocalizations::current()
{
    return AppLocalizations();
}

AppLocalizations AppLocalizations::load(const LocaleId& locale)
{
    // An empty country reads as none ("en", not "en_").
    const bool emptyCountry = locale.countryCode() && locale.countryCode()->isEmpty();
    const QString name = emptyCountry ? locale.languageCode() : locale.toString();
    const QString canonical = intl::canonicalizedLocale(name);
    // The result is not used: a locale without a catalogue code still becomes current, and its
    // texts come from the fallbacks.
    intl::initializeMessages(canonical);

    intl::setCurrentLocale(canonical);
    // An empty optional differs from any name, so the first load announces too; loading the same
    // locale again posts nothing.
    if (loadedLocale() != canonical) {
        loadedLocale() = canonical;
        announceLanguageChange();
    }
    return AppLocalizations();
}

// Forgetting the loaded locale makes the next load announce even the same language, and
// uninitialising the lookup brings back the Russian defaults.
void AppLocalizations::resetForTests()
{
    loadedLocale().reset();
    intl::setCurrentLocale(QString());
    intl::messageLookup().uninitialise();
}

QString AppLocalizations::message(const QString& name, intl::MessageArgs args)
{
    const intl::MessageEntry* entry = intl::resolvedEntry(name);
    // A name found in no catalogue shows as an empty text.
    if (!entry)
        return {};
    // The direction test below takes only the part before the first underscore, "ar" from "ar_EG".
    const QString text = entry->evaluate(args);
    // Right to left, "(+1 vantle)" would read "(vantle 1+)": the sign stays with its number.
    return LocaleService::isRightToLeft(intl::currentLocale().section(u'_', 0, 0)) ? isolatedSignedNumbers(text) : text;
}

// clang-format off
#define ZELMO_PARAM_Text const QString&
#define ZELMO_PARAM_Int qint64
// The name serves as both method and catalogue key, so renaming one in the .def file renames the
// other.
#define ZELMO_TEXT(name) \
    QString AppLocalizations::name() const { return message(QStringLiteral(#name)); }
#define ZELMO_TEXT_NAMED(function, name) \
    QString AppLocalizations::function() const { return message(QStringLiteral(#name)); }
// Parameters enter the array in declared order, p1 at index 0, so reordering them changes which
// placeholder each one fills.
#define ZELMO_TEXT_1(name, T1, p1) \
    QString AppLocalizations::name(ZELMO_PARAM_##T1 p1) const \
    { const intl::MessageArg args[] = {p1}; return message(QStringLiteral(#name), args); }
#define ZELMO_TEXT_2(name, T1, p1, T2, p2) \
    QString AppLocalizations::name(ZELMO_PARAM_##T1 p1, ZELMO_PARAM_##T2 p2) const \
    { const intl::MessageArg args[] = {p1, p2}; return message(QStringLiteral(#name), args); }
#define ZELMO_TEXT_3(name, T1, p1, T2, p2, T3, p3) \
    QString AppLocalizations::name(ZELMO_PARAM_##T1 p1, ZELMO_PARAM_##T2 p2, ZELMO_PARAM_##T3 p3) const \
    { const intl::MessageArg args[] = {p1, p2, p3}; return message(QStringLiteral(#name), args); }
// The default forms are the Russian catalogue's, chosen under the current locale's rules.
#define ZELMO_PLURAL(name, count) \
    QString AppLocalizations::name(qint64 count) const \
    { const intl::MessageArg args[] = {count}; return message(QStringLiteral(#name), args); }
// The count comes first, at index 0, and the second parameter at index 1.
#define ZELMO_PLURAL_2(name, count, T2, p2) \
    QString AppLocalizations::name(qint64 count, ZELMO_PARAM_##T2 p2) const \
    { const intl::MessageArg args[] = {count, p2}; return message(QStringLiteral(#name), args); }
// The caller passes nothing; the braces make the value a qint64 and reject a narrowing constant at
// compile time.
#define ZELMO_TEXT_FIXED_ARG(name, value) \
    QString AppLocalizations::name() const \
    { const intl::MessageArg args[] = {qint64{value}}; return message(QStringLiteral(#name), args); }
// Expands to nothing, so such a message gets no method here.
#define ZELMO_NO_ACCESSOR(name, arity)
#include "texts/intl/message_set.def"
#define ZELMO_CATALOGUE_TEXT(name) ZELMO_TEXT(name)
#define ZELMO_CATALOGUE_TEXT_1(name, T1, p1) ZELMO_TEXT_1(name, T1, p1)
#include "texts/intl/extra_message_set.def"
// clang-format on

const QList<LocaleId>& AppLocalizationDelegate::supportedLocales()
{
    static const QList<LocaleId> locales = [] {
        // Placed first here and skipped in the loop, so Russian is not listed twice.
        QList<LocaleId> out{LocaleId(QStringLiteral("ru"))};
        for (QStringView code : intl::catalogueCodes()) {
            if (code != u"ru")
                out.append(LocaleId(code.toString()));
        }
        return out;
    }();
    return locales;
}

bool AppLocalizationDelegate::isSupported(const LocaleId& locale) const
{
    for (const LocaleId& supported : supportedLocales()) {
        // Compares codes only, so no catalogue is loaded to answer.
        if (supported.languageCode() == locale.languageCode())
            return true;
    }
    return false;
}

}  // namespace zelmo
