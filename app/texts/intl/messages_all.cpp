/*
 * Turns JSON catalogue resources into message lookups and decides which catalogue answers a name.
 * Loading runs from loadCatalogue() through parseCatalogue() and parseEntry() to
 * placeholderProblem(); an entry that does not fit its message set is dropped and logged, and the
 * rest of the catalogue stays usable. Built catalogues live in function-local maps until the
 * process ends, which lets resolvedEntry() keep plain pointers into them. The language is not
 * stored here: it follows from the process-wide messageLookup() and the current locale, so a
 * caller registers with initializeMessages() and sets the locale too.
 */
#include "texts/intl/messages_all.h"

#include "core/intl/composite_message_lookup.h"
#include "core/intl/locale_names.h"
#include "texts/intl/message_set.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <map>

namespace zelmo::intl {

namespace {

Q_LOGGING_CATEGORY(lcIntl, "zelmo.intl")

constexpr std::array<QStringView, 25> kCodes = {u"ar", u"da", u"de", u"el", u"en", u"es", u"fa", u"fi", u"fr",
                                                u"he", u"hi", u"id", u"it", u"ja", u"ms", u"nl", u"no", u"pl",
                                                u"pt", u"ru", u"th", u"tr", u"uz", u"vi", u"zh"};

// An exact, case-sensitive match that needs no catalogue data: "pt" passes, "pt_BR" does not.
// Reducing longer names is left to verifiedLocale(), which takes this as its test.
bool hasCatalogueCode(const QString& name)
{
    return std::find(kCodes.begin(), kCodes.end(), QStringView(name)) != kCodes.end();
}

// Checks that a template holds only the placeholders {0} … {arity-1}; with exactlyOnce each of
// them once, otherwise each at most once.
QString placeholderProblem(const QString& text, int arity, bool exactlyOnce)
{
    // One counter per one-digit index. The closing loop runs up to arity, so arity must not exceed
    // 10.
    std::array<int, 10> uses{};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'}')
            return QStringLiteral("stray \"}\"");
        if (c != u'{')
            continue;
        // Needs a digit and a closing brace after "{", so "{0" at the end of the text and "{10}"
        // both fail. isDigit() also accepts digits of other scripts; the comparison with '9' keeps
        // to ASCII, which the subtraction below relies on.
        if (i + 2 >= text.size() || !text[i + 1].isDigit() || text[i + 1].unicode() > u'9' || text[i + 2] != u'}')
            return QStringLiteral("stray \"{\"");
        const int index = text[i + 1].unicode() - u'0';
        if (index >= arity)
            return QStringLiteral("placeholder {%1} beyond %2 argument(s)").arg(index).arg(arity);
        ++uses[static_cast<size_t>(index)];
        // Steps over the digit and the closing brace, which would otherwise be reported as stray
        // on a later pass.
        i += 2;
    }
    for (int k = 0; k < arity; ++k) {
        const int n = uses[static_cast<size_t>(k)];
        if (n > 1 || (exactlyOnce && n == 0))
            return QStringLiteral("placeholder {%1} used %2 times").arg(k).arg(n);
    }
    return {};
}

// The message set decides the expected kind, not the JSON: an object given for a fixed text is
// refused. Whenever none is returned, problem holds the reason.
std::optional<MessageEntry> parseEntry(const MessageInfo& info, const QJsonValue& value, QString& problem)
{
    if (info.plural) {
        if (!value.isObject()) {
            problem = QStringLiteral("plural forms expected");
            return std::nullopt;
        }
        PluralForms forms;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const auto category = pluralCategoryFromName(it.key());
            // One unknown category or non-string form rejects the whole entry, so a partly read
            // plural is never stored.
            if (!category || !it.value().isString()) {
                problem = QStringLiteral("bad plural form \"%1\"").arg(it.key());
                return std::nullopt;
            }
            const QString text = it.value().toString();
            // A form may omit the count: with arity 1, "one chat" passes beside "{0} chats", while
            // "{0} of {0}" fails.
            problem = placeholderProblem(text, info.arity, false);
            if (!problem.isEmpty())
                return std::nullopt;
            forms.form(*category) = text;
        }
        // "other" is the general plural category that every language has, so an entry without it
        // could leave some counts with no form.
        if (!forms.form(PluralCategory::other)) {
            problem = QStringLiteral("no \"other\" form");
            return std::nullopt;
        }
        return MessageEntry::plural(std::move(forms), info.arity);
    }
    if (!value.isString()) {
        problem = QStringLiteral("text expected");
        return std::nullopt;
    }
    const QString text = value.toString();
    problem = placeholderProblem(text, info.arity, true);
    if (!problem.isEmpty())
        return std::nullopt;
    // With arity 0 the check above has already refused any brace, so a fixed text holds no
    // placeholders.
    return info.arity == 0 ? MessageEntry::fixedText(text) : MessageEntry::templateText(text, info.arity);
}

// A catalogue data file read through the names of one message set; none when it is absent.
std::unique_ptr<MessageLookup> loadCatalogue(const QString& localeName, const QString& path,
                                             const MessageInfo* (*infoFor)(QStringView))
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    ParsedCatalogue parsed = parseCatalogue(localeName, file.readAll(), infoFor);
    for (const QString& problem : parsed.problems)
        qCWarning(lcIntl) << "catalogue" << path << "entry left out:" << problem;
    // Null when the data was not a JSON object. The explicit move is needed because a member of a
    // local is not moved implicitly.
    return std::move(parsed.catalogue);
}

}  // namespace

std::span<const QStringView> catalogueCodes()
{
    return kCodes;
}

// Only data that is not an object leaves the catalogue null. An object whose entries are all
// rejected still gives a catalogue, an empty one, with a problem per entry.
ParsedCatalogue parseCatalogue(const QString& localeName, const QByteArray& json,
                               const MessageInfo* (*infoFor)(QStringView))
{
    ParsedCatalogue out;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (!document.isObject()) {
        out.problems << QStringLiteral("not a JSON object: %1").arg(error.errorString());
        return out;
    }
    const QJsonObject object = document.object();
    QHash<QString, MessageEntry> messages;
    messages.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        const MessageInfo* info = infoFor(it.key());
        if (!info) {
            out.problems << QStringLiteral("%1: not a message name").arg(it.key());
            continue;
        }
        QString problem;
        if (auto entry = parseEntry(*info, it.value(), problem))
            messages.emplace(it.key(), std::move(*entry));
        else
            out.problems << QStringLiteral("%1: %2").arg(it.key(), problem);
    }
    out.catalogue = std::make_unique<MessageLookup>(localeName, std::move(messages));
    return out;
}

const MessageLookup* findExact(const QString& localeName)
{
    // Refusing other names first keeps the map to at most one slot per code.
    if (!hasCatalogueCode(localeName))
        return nullptr;
    // Built on first request, kept for the process; a code without data stays none.
    static std::map<QString, std::unique_ptr<MessageLookup>> built;
    const auto found = built.find(localeName);
    if (found != built.end())
        return found->second.get();

    // The slot exists, null, before the load, so a failed load is remembered and the file is not
    // tried again. Map nodes do not move, so pointers returned earlier stay valid as codes are
    // added.
    std::unique_ptr<MessageLookup>& slot = built[localeName];
    slot = loadCatalogue(localeName, QStringLiteral(":/intl/messages_%1.json").arg(localeName), findMessageInfo);
    return slot.get();
}

// Asking can build the catalogue: the answer comes from loading it, not from the code list.
bool messagesExistFor(const QString& localeName)
{
    return findExact(localeName) != nullptr;
}

// Resolves against catalogues that really load, where catalogueCodeFor() resolves against the
// codes alone.
const MessageLookup* findGeneratedMessagesFor(const QString& localeName)
{
    const auto verified = verifiedLocale(localeName, messagesExistFor);
    return verified ? findExact(*verified) : nullptr;
}

std::optional<QString> catalogueCodeFor(const QString& localeName)
{
    return verifiedLocale(localeName, hasCatalogueCode);
}

bool initializeMessages(const QString& localeName)
{
    // An unknown name returns before the lookup is touched, so what was registered earlier stays
    // in force.
    const auto verified = catalogueCodeFor(localeName);
    if (!verified)
        return false;
    // Every catalogue is compiled in, so there is nothing to load before registering.
    CompositeMessageLookup& lookup = messageLookup();
    // russianTextsCurrent() reads this state: until the lookup is initialised the texts count as
    // Russian, whatever the current locale is.
    lookup.initialise();
    lookup.addLocale(*verified, findGeneratedMessagesFor);
    return true;
}

const MessageLookup& defaultCatalogue()
{
    // Stands in when the Russian data cannot be loaded, so callers get a valid reference either
    // way.
    static const MessageLookup empty(QStringLiteral("ru"), {});
    static const MessageLookup* const russian = findExact(QStringLiteral("ru"));
    return russian ? *russian : empty;
}

bool russianTextsCurrent()
{
    if (!messageLookup().isInitialised())
        return true;
    // A locale that resolves to no code compares unequal to "ru", so it counts as not Russian and
    // textsLanguage() answers "en" for it.
    return catalogueCodeFor(currentLocale()) == QStringLiteral("ru");
}

QString textsLanguage()
{
    if (russianTextsCurrent())
        return QStringLiteral("ru");
    return catalogueCodeFor(currentLocale()).value_or(QStringLiteral("en"));
}

// The language is checked on each call; only the English pointer is kept. Without English data
// this ends at defaultCatalogue().
const MessageLookup& fallbackCatalogue()
{
    if (russianTextsCurrent())
        return defaultCatalogue();
    static const MessageLookup* const english = findExact(QStringLiteral("en"));
    return english ? *english : defaultCatalogue();
}

namespace {

// Unlike findExact(), a code without a file gets a stored empty catalogue. A reference can then
// always be returned, and names it lacks fall through to extraFallbackTexts().
const MessageLookup& extraCatalogue(const QString& code)
{
    static std::map<QString, std::unique_ptr<MessageLookup>> loaded;
    auto it = loaded.find(code);
    if (it == loaded.end()) {
        std::unique_ptr<MessageLookup> texts =
            loadCatalogue(code, QStringLiteral(":/intl/messages_extra_%1.json").arg(code), findExtraMessageInfo);
        if (!texts)
            texts = std::make_unique<MessageLookup>(code, QHash<QString, MessageEntry>{});
        it = loaded.emplace(code, std::move(texts)).first;
    }
    return *it->second;
}

}  // namespace

const MessageLookup& extraTexts()
{
    return extraCatalogue(textsLanguage());
}

const MessageLookup& extraFallbackTexts()
{
    return extraCatalogue(russianTextsCurrent() ? QStringLiteral("ru") : QStringLiteral("en"));
}

const MessageEntry* resolvedEntry(const QString& name)
{
    // Catalogues are built once and kept for the process, so their entries outlive the table.
    static quint64 revision = 0;
    static QHash<QString, const MessageEntry*> entries;
    static bool built = false;
    // The flag is needed besides the revision because 0 could be a real revision on the first
    // call.
    if (!built || revision != textsRevision()) {
        // Read before the chain is followed: if the revision changes during the build, the stored
        // value is already old and the next call rebuilds.
        const quint64 now = textsRevision();
        QHash<QString, const MessageEntry*> table;
        // Enough for every distinct name, since parseCatalogue() admits only names from these two
        // sets.
        table.reserve(qsizetype(messageSet().size()) + qsizetype(extraMessageSet().size()));
        // The order is the priority. The same catalogue may appear twice, as when the current one
        // is also the fallback; its second pass adds nothing.
        const MessageLookup* const chain[] = {messageLookup().currentCatalogue(), &fallbackCatalogue(), &extraTexts(),
                                              &extraFallbackTexts()};
        for (const MessageLookup* catalogue : chain) {
            if (!catalogue)
                continue;
            const QHash<QString, MessageEntry>& messages = catalogue->messages();
            for (auto it = messages.cbegin(); it != messages.cend(); ++it) {
                // The first catalogue holding a name wins: one present in both German and English
                // keeps the German entry while German is current.
                if (!table.contains(it.key()))
                    table.insert(it.key(), &it.value());
            }
        }
        entries = std::move(table);
        revision = now;
        built = true;
    }
    return entries.value(name, nullptr);
}

}  // namespace zelmo::intl
