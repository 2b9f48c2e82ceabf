/*
 * Checks the message catalogues at three levels: placeholder substitution, the parser's handling
 * of good and bad entries, and the content of the catalogues themselves. The helpers fetch a
 * catalogue by exact code and evaluate a message by name, turning absence into an exception or a
 * visible marker. Content is compared with the message set, with name lists in the test data, and
 * with a table built by expanding the message set definitions a second time. The last test joins
 * that table with the plural rules to find counted texts that lack a form.
 */
#include "core/intl/locale_names.h"
#include "core/intl/message_lookup.h"
#include "core/intl/plural_rules.h"
#include "texts/intl/message_set.h"
#include "texts/intl/messages_all.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace zelmo;
using intl::MessageArg;

namespace {

// Throws on an unknown code, so callers can use the reference without a null check and the test
// fails with the code in its message.
const intl::MessageLookup& catalogue(const char* code)
{
    const intl::MessageLookup* c = intl::findExact(QString::fromLatin1(code));
    if (!c)
        throw std::runtime_error(std::string("no catalogue ") + code);
    return *c;
}

// Evaluates a message by name. A name the catalogue lacks gives "<missing>", so the comparison in
// the test fails and shows why.
QString eval(const char* code, const char* name, std::initializer_list<MessageArg> args = {})
{
    const std::vector<MessageArg> list(args);
    return catalogue(code).evaluate(QString::fromLatin1(name), list).value_or(QStringLiteral("<missing>"));
}

// A set ignores order and repetition, so a translation may move its placeholders: "{1} of {0}" and
// "{0}: {1}" give equal sets.
QSet<QString> placeholdersOf(const intl::MessageEntry& e)
{
    QSet<QString> out;
    static const QRegularExpression re(QStringLiteral("\\{\\d\\}"));
    for (const auto& m : re.globalMatch(e.text()))
        out.insert(m.captured());
    return out;
}

QSet<QString> namesInDataFile(const char* file)
{
    QFile f(QStringLiteral(ZELMO_SOURCE_DIR "/tests/unit/l10n/data/") + QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList names =
        QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return QSet<QString>(names.begin(), names.end());
}

}  // namespace

TEST(Substitution, InsertsArgumentsOnceAndLiterally)
{
    struct Case {
        const char* templ;
        std::vector<MessageArg> args;
        const char* expected;
    };
    // The first two rows show that inserted text is not scanned again: with "{1}" and "x",
    // replacing {0} and then {1} in turn would give "x and x" and not "{1} and x". The last row
    // has one argument, so index 3 has no value and stays as written.
    const Case cases[] = {
        {"{0} and {1}", {QStringLiteral("{1}"), QStringLiteral("x")}, "{1} and x"},
        {"{1} before {0}", {QStringLiteral("a{0}"), QStringLiteral("b{1}")}, "b{1} before a{0}"},
        {"{0}", {QStringLiteral("%1 $& \\n {")}, "%1 $& \\n {"},
        {"[{0}]", {QString()}, "[]"},
        {"{0} / {1} / {2}", {qint64{-5}, qint64{1234567}, qint64{0}}, "-5 / 1234567 / 0"},
        {"{0}", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
        {"{3} {x} {} {", {qint64{1}}, "{3} {x} {} {"},  // not placeholders of these arguments
    };
    for (const Case& c : cases)
        EXPECT_EQ(intl::substitute(QString::fromUtf8(c.templ), c.args), QString::fromUtf8(c.expected)) << c.templ;
}

TEST(Catalogues, EnglishAndRussianHoldTheWholeMessageSetAlike)
{
    const auto set = intl::messageSet();
    // The totals are pinned, so adding or removing a message means changing them here as well. Of
    // the 685 names 594 have an accessor, which leaves 91 that are reached only by name.
    ASSERT_EQ(set.size(), 685u);
    int withAccessor = 0, templates = 0;
    for (const auto& info : set) {
        withAccessor += info.hasAccessor;
        templates += info.arity > 0;
    }
    EXPECT_EQ(withAccessor, 594);
    EXPECT_EQ(templates, 95);

    const auto& en = catalogue("en");
    const auto& ru = catalogue("ru");
    EXPECT_EQ(en.localeName(), "en");
    EXPECT_EQ(ru.localeName(), "ru");
    // The equal sizes matter together with the lookups below: the lookups find missing names,
    // while the size finds extra ones.
    ASSERT_EQ(en.messages().size(), 685);
    ASSERT_EQ(ru.messages().size(), 685);
    for (const auto& info : set) {
        const QString name(info.name);
        const intl::MessageEntry* e = en.entry(name);
        const intl::MessageEntry* r = ru.entry(name);
        ASSERT_TRUE(e && r) << name.toStdString();
        EXPECT_EQ(e->arity(), info.arity) << name.toStdString();
        EXPECT_EQ(r->arity(), info.arity) << name.toStdString();
        EXPECT_EQ(e->isPlural(), info.plural) << name.toStdString();
        EXPECT_EQ(r->isPlural(), info.plural) << name.toStdString();
        EXPECT_EQ(placeholdersOf(*e), placeholdersOf(*r)) << name.toStdString();
    }
}

TEST(Catalogues, EveryCompiledInCatalogueIsCleanAndHoldsItsSet)
{
    // English and Russian hold every name; the other catalogues leave out the core-only names,
    // and six of them hold the smaller shared set.
    const QSet<QString> coreOnly = namesInDataFile("core_only_names.txt");
    const QSet<QString> shared = namesInDataFile("shared_message_set.txt");
    // A list that cannot be read comes back empty. These sizes stop the test there, before an
    // empty list could give wrong expectations for each catalogue.
    ASSERT_EQ(coreOnly.size(), 115);
    ASSERT_EQ(shared.size(), 488);
    const QSet<QString> sharedSetCodes = {"ja", "th", "tr", "uz", "vi", "zh"};

    int present = 0;
    for (QStringView code : intl::catalogueCodes()) {
        // Reads the catalogue from the compiled-in Qt resources, not from the source tree. A code
        // without a resource is skipped, and the count at the end still requires two.
        QFile file(QStringLiteral(":/intl/messages_%1.json").arg(code));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++present;
        const auto parsed = intl::parseCatalogue(code.toString(), file.readAll());
        ASSERT_TRUE(parsed.catalogue);
        EXPECT_TRUE(parsed.problems.isEmpty())
            << code.toString().toStdString() << ": " << parsed.problems.join(u"; ").toStdString();
        const bool core = code == u"en" || code == u"ru";
        const bool sharedSet = sharedSetCodes.contains(code.toString());
        for (const auto& info : intl::messageSet()) {
            const QString name(info.name);
            // The comparison works both ways: a name that should be left out fails when it is
            // present. A core-only name is thus expected in "ru" but not in "de", while "ja" is
            // judged by the shared list alone.
            const bool expected = core || (sharedSet ? shared.contains(name) : !coreOnly.contains(name));
            EXPECT_EQ(parsed.catalogue->entry(name) != nullptr, expected)
                << code.toString().toStdString() << " " << name.toStdString();
        }
    }
    EXPECT_GE(present, 2);
}

TEST(Catalogues, TextsKeepTheirExactForm)
{
    EXPECT_EQ(eval("en", "hoursLabel"), "Hours: ");
    EXPECT_EQ(eval("ru", "hoursLabel"), QStringLiteral("Часов: "));
    for (const char* code : {"en", "ru"}) {
        // split keeps empty parts, so a line break at the end would give six lines, the last of
        // them without its bullet.
        const QStringList lines = eval(code, "chatHelpCostsBody").split(u'\n');
        EXPECT_EQ(lines.size(), 5) << code;
        for (const QString& line : lines)
            EXPECT_TRUE(line.startsWith(QStringLiteral("• "))) << code << line.toStdString();
    }
    EXPECT_EQ(eval("en", "checkinJoinChatMessage", {QStringLiteral("Cafe")}),
              "You are not a member of \"Cafe\". Join to check in here.");
    EXPECT_EQ(eval("ru", "nothingFoundFor", {QStringLiteral("x")}), QStringLiteral("Ничего не найдено по запросу «x»"));
    EXPECT_EQ(eval("en", "eventRewardBadge", {qint64{5}}), QStringLiteral("Reward: 5 🌕"));
    for (const char* code : {"en", "ru"}) {
        // Three different digits make the order visible: 3, 2 and 1 must appear in the order of
        // the arguments.
        const QString breakdown = eval(code, "pointCostBreakdown", {qint64{3}, qint64{2}, qint64{1}});
        EXPECT_LT(breakdown.indexOf(u'3'), breakdown.indexOf(u'2')) << code;
        EXPECT_LT(breakdown.indexOf(u'2'), breakdown.indexOf(u'1')) << code;
    }
    // Equal texts stay separate entries; names match letter case exactly.
    EXPECT_EQ(eval("en", "costOneVantle"), "Cost: 1 Vantle");
    EXPECT_EQ(eval("en", "costOneVanTle"), "Cost: 1 Vantle");
    EXPECT_FALSE(catalogue("en").entry(QStringLiteral("costonevantle")));
    EXPECT_EQ(eval("en", "appTitle"), "Zelmo - Geolocation Chat Game");  // no accessor, still found by name
}

TEST(Catalogues, EntriesThatDoNotFitTheMessageSetAreLeftOut)
{
    // Of the eleven entries two are kept and nine each give one problem, so one bad entry does not
    // cost the others. Among the rejected are an unknown name, an unclosed brace and a number in
    // place of a text. The kept notifBodySquareAttack uses {1} before {0}, which shows that order
    // is free.
    const QByteArray json = R"({
        "aboutSection": "About",
        "noSuchMessage": "x",
        "accountLockedUntil": "Locked",
        "attackCost": "{0} and {0}",
        "bannedByText": "{1}",
        "banExpires": "{0",
        "bioHint": "a {0}",
        "bioLabel": 5,
        "membersCount": {"one": "{0} member"},
        "chatName": {"other": "x"},
        "notifBodySquareAttack": "{1} attacked {0}"
    })";
    const auto parsed = intl::parseCatalogue(QStringLiteral("de"), json);
    ASSERT_TRUE(parsed.catalogue);
    EXPECT_EQ(parsed.catalogue->localeName(), "de");
    QStringList kept = parsed.catalogue->messages().keys();
    kept.sort();
    EXPECT_EQ(kept, QStringList({"aboutSection", "notifBodySquareAttack"}));
    EXPECT_EQ(parsed.problems.size(), 9) << parsed.problems.join(u"\n").toStdString();

    const auto broken = intl::parseCatalogue(QStringLiteral("de"), "[1, 2]");
    EXPECT_FALSE(broken.catalogue);
    EXPECT_EQ(broken.problems.size(), 1);
}

// Equal pointers show that a repeated lookup returns the same object. findExact does not fold case
// or drop a region, so "EN" and "en_US" find nothing, while findGeneratedMessagesFor reduces
// "en_GB" to "en".
TEST(Catalogues, BuiltOnceAndOnlyForKnownCodes)
{
    EXPECT_EQ(intl::findExact(QStringLiteral("en")), intl::findExact(QStringLiteral("en")));
    EXPECT_EQ(intl::findExact(QStringLiteral("EN")), nullptr);
    EXPECT_EQ(intl::findExact(QStringLiteral("en_US")), nullptr);
    EXPECT_EQ(intl::findExact(QStringLiteral("xx")), nullptr);
    EXPECT_EQ(intl::findGeneratedMessagesFor(QStringLiteral("en_GB")), intl::findExact(QStringLiteral("en")));
    EXPECT_EQ(&intl::defaultCatalogue(), intl::findExact(QStringLiteral("ru")));
}

TEST(Catalogues, PluralEntryNeedsAnIntegerCount)
{
    const intl::MessageEntry* e = catalogue("ru").entry(QStringLiteral("membersCount"));
    ASSERT_TRUE(e && e->isPlural());
    // The text "3" is not converted to a number: a count passed as text throws, just as a missing
    // count does.
    const MessageArg text[] = {QStringLiteral("3")};
    EXPECT_THROW(e->evaluate(text), std::invalid_argument);
    EXPECT_THROW(e->evaluate({}), std::invalid_argument);
    EXPECT_THROW(intl::MessageEntry::plural(intl::PluralForms{}), std::invalid_argument);
}

namespace {

// Every message as the message sets declare it: whether it is plural, and its integer parameters.
struct Declared {
    const char* name;
    bool plural;
    std::vector<const char*> integers;  // the names of its Int parameters
};

// Chosen by pasting the parameter's type: an Int leaves its quoted name and a comma, a Text leaves
// nothing. ZELMO_TEXT_2(n, Int, a, Text, b) thus becomes {"n", false, {"a",}}, where the trailing
// comma is legal.
#define ZELMO_INT_Text(p)
#define ZELMO_INT_Int(p) #p,
// Each declaration in the two included files expands to one row, so a new message joins the check
// without an edit here. The three macros with empty bodies add no row, which keeps their messages
// out of the check. A new declaration macro needs a definition and an #undef here.
const Declared kDeclared[] = {
#define ZELMO_TEXT(n) {#n, false, {}},
#define ZELMO_TEXT_NAMED(f, n) {#n, false, {}},
#define ZELMO_TEXT_1(n, T1, p1) {#n, false, {ZELMO_INT_##T1(p1)}},
#define ZELMO_TEXT_2(n, T1, p1, T2, p2) {#n, false, {ZELMO_INT_##T1(p1) ZELMO_INT_##T2(p2)}},
#define ZELMO_TEXT_3(n, T1, p1, T2, p2, T3, p3) {#n, false, {ZELMO_INT_##T1(p1) ZELMO_INT_##T2(p2) ZELMO_INT_##T3(p3)}},
#define ZELMO_PLURAL(n, count) {#n, true, {#count}},
#define ZELMO_PLURAL_2(n, count, T2, p2) {#n, true, {#count, ZELMO_INT_##T2(p2)}},
#define ZELMO_TEXT_FIXED_ARG(n, value) {#n, false, {}},
#define ZELMO_NO_ACCESSOR(n, arity)
#define ZELMO_CATALOGUE_TEXT(n)
#define ZELMO_CATALOGUE_TEXT_1(n, T1, p1)
#include "texts/intl/message_set.def"
#include "texts/intl/extra_message_set.def"
#undef ZELMO_TEXT
#undef ZELMO_TEXT_NAMED
#undef ZELMO_TEXT_1
#undef ZELMO_TEXT_2
#undef ZELMO_TEXT_3
#undef ZELMO_PLURAL
#undef ZELMO_PLURAL_2
#undef ZELMO_TEXT_FIXED_ARG
#undef ZELMO_NO_ACCESSOR
#undef ZELMO_CATALOGUE_TEXT
#undef ZELMO_CATALOGUE_TEXT_1
};
#undef ZELMO_INT_Text
#undef ZELMO_INT_Int

// Numbers shown that count nothing a noun agrees with: a level, a score, a code, a value after its
// label, a unit's abbreviation or rate, a ratio.
const QSet<QString> kNotCounts = {
    QStringLiteral("bannedForHours"),
    QStringLiteral("hoursShort"),
    QStringLiteral("hoursValue"),
    QStringLiteral("minutesShort"),
    QStringLiteral("eventQRRefreshIn"),
    QStringLiteral("currentLevel"),
    QStringLiteral("enemySquareLevel"),
    QStringLiteral("levelShort"),
    QStringLiteral("reputationScoreOutOf200"),
    QStringLiteral("averageReputation"),
    QStringLiteral("reputationShort"),
    QStringLiteral("notifBodyReputationIncreased"),
    QStringLiteral("failureServerStatus"),
    QStringLiteral("eventParticipants"),
    QStringLiteral("eventRewardBadge"),
    QStringLiteral("pointCostBreakdown"),
    QStringLiteral("vantlesBalanceProfile"),
    QStringLiteral("pointMonthlyCost"),
};

// The plural categories a language's rules give to some count.
QSet<QString> formsOf(const QString& code)
{
    // Indexed by the numeric value of PluralCategory, so the order must match the enum's.
    static const char* const names[] = {"zero", "one", "two", "few", "many", "other"};
    QSet<QString> out;
    intl::setCurrentLocale(code);
    for (qint64 count = 0; count <= 1100; ++count)
        out.insert(QString::fromLatin1(names[int(intl::pluralCategory(count, code))]));
    // Some languages have a form that only large round numbers take, such as "many" for a million
    // in French under the CLDR rules. The loop up to 1100 would not meet it.
    out.insert(QString::fromLatin1(names[int(intl::pluralCategory(1000000, code))]));
    intl::setCurrentLocale(QString());
    return out;
}

}  // namespace

// A text that shows a count is a plural entry, and every catalogue that holds it gives it every form
// its language's rules use ("6 Check-in", an Arabic count in the singular, are what follows otherwise).
TEST(Catalogues, EveryCountedTextIsAPluralWithEveryFormOfItsLanguage)
{
    QStringList problems;
    std::vector<const Declared*> counted;
    for (const Declared& d : kDeclared) {
        if (d.integers.empty() || kNotCounts.contains(QString::fromLatin1(d.name)))
            continue;
        // A message reported here still joins the list, so its catalogue entries are examined too.
        if (!d.plural)
            problems << QStringLiteral("%1: counts but is not a plural entry").arg(QString::fromLatin1(d.name));
        counted.push_back(&d);
    }
    // Guards against a table that expands to little or nothing, with which the loops below would
    // pass without checking much.
    EXPECT_GE(counted.size(), 20u);
    for (QStringView codeView : intl::catalogueCodes()) {
        const QString code = codeView.toString();
        const QSet<QString> forms = formsOf(code);
        for (const char* file : {"messages_", "messages_extra_"}) {
            QFile f(QStringLiteral(ZELMO_SOURCE_DIR "/app/texts/intl/") + QString::fromLatin1(file) + code +
                    QStringLiteral(".json"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            const QJsonObject catalogue = QJsonDocument::fromJson(f.readAll()).object();
            for (const Declared* d : counted) {
                const QJsonValue entry = catalogue.value(QString::fromLatin1(d->name));
                if (entry.isUndefined())
                    continue;  // the language shows the English text
                if (!entry.isObject()) {
                    problems << QStringLiteral("%1 %2: a single text").arg(code, QString::fromLatin1(d->name));
                    continue;
                }
                QStringList missing;
                // For English the forms are "one" and "other", so an entry with only "one" is
                // reported as "no other". The missing names are sorted afterwards because a QSet
                // has no fixed order and the message should not vary between runs.
                for (const QString& form : forms)
                    if (!entry.toObject().contains(form))
                        missing << form;
                missing.sort();
                if (!missing.isEmpty())
                    problems << QStringLiteral("%1 %2: no %3")
                                    .arg(code, QString::fromLatin1(d->name), missing.join(QStringLiteral(", ")));
            }
        }
    }
    // Problems are gathered and reported together, so one run shows the gaps of all languages.
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join(u'\n').toStdString();
}
