#include "core/intl/message_lookup.h"
#include "texts/intl/message_set.h"
#include "texts/intl/messages_all.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace zelmo;
using intl::MessageArg;

namespace {

const intl::MessageLookup& catalogue(const char* code)
{
    const intl::MessageLookup* c = intl::findExact(QString::fromLatin1(code));
    if (!c)
        throw std::runtime_error(std::string("no catalogue ") + code);
    return *c;
}

QString eval(const char* code, const char* name, std::initializer_list<MessageArg> args = {})
{
    const std::vector<MessageArg> list(args);
    return catalogue(code).evaluate(QString::fromLatin1(name), list).value_or(QStringLiteral("<missing>"));
}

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
    ASSERT_EQ(coreOnly.size(), 115);
    ASSERT_EQ(shared.size(), 488);
    const QSet<QString> sharedSetCodes = {"ja", "th", "tr", "uz", "vi", "zh"};

    int present = 0;
    for (QStringView code : intl::catalogueCodes()) {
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
    const MessageArg text[] = {QStringLiteral("3")};
    EXPECT_THROW(e->evaluate(text), std::invalid_argument);
    EXPECT_THROW(e->evaluate({}), std::invalid_argument);
    EXPECT_THROW(intl::MessageEntry::plural(intl::PluralForms{}), std::invalid_argument);
}
