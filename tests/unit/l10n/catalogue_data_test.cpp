// Every translated catalogue in the source tree against the message set, the rules all
// languages keep, and its language's table of fixed texts (tests/unit/l10n/data/<code>.json).

#include "core/intl/locale_names.h"
#include "core/intl/message_lookup.h"
#include "texts/intl/message_set.h"
#include "texts/intl/messages_all.h"
#include "intl_state.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

const QString kSourceDir = QStringLiteral(ZELMO_SOURCE_DIR);

QByteArray readFile(const QString& path)
{
    // An unreadable file gives the same empty array as an empty one, which both tests below take
    // as a file that is not there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QSet<QString> namesIn(const QString& dataFile)
{
    // Any run of spaces or line breaks parts two names. SkipEmptyParts drops the piece after a
    // final line break, which would otherwise enter the set as an empty name.
    const QString text = QString::fromUtf8(readFile(kSourceDir + QStringLiteral("/tests/unit/l10n/data/") + dataFile));
    const QStringList names = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return QSet<QString>(names.begin(), names.end());
}

// The names a translated catalogue holds: every name but the core-only ones, or the smaller
// shared set of the languages that take it.
QSet<QString> expectedNames(bool sharedSet)
{
    if (sharedSet)
        return namesIn(QStringLiteral("shared_message_set.txt"));
    const QSet<QString> coreOnly = namesIn(QStringLiteral("core_only_names.txt"));
    QSet<QString> out;
    for (const auto& info : intl::messageSet())
        if (!coreOnly.contains(QString(info.name)))
            out.insert(QString(info.name));
    return out;
}

// Every text of an entry: the fixed text or template, or each plural form.
QStringList textsOf(const intl::MessageEntry& e)
{
    // A null result marks an entry with a single text. For a plural entry only the forms it has
    // are collected, so one with "one" and "other" gives two texts, in that order.
    if (const intl::PluralForms* forms = e.pluralForms()) {
        QStringList out;
        for (auto c : {intl::PluralCategory::zero, intl::PluralCategory::one, intl::PluralCategory::two,
                       intl::PluralCategory::few, intl::PluralCategory::many, intl::PluralCategory::other})
            if (const std::optional<QString>& f = forms->form(c))
                out << *f;
        return out;
    }
    return {e.text()};
}

// Gives nullopt when the form does not suit the entry: a plural entry asked for its single text, a
// fixed text asked for a form, an unknown form name, or a form the entry lacks. A mistyped table
// row therefore shows up as a mismatch.
std::optional<QString> formText(const intl::MessageEntry& e, const QString& form)
{
    if (form.isEmpty())
        return e.isPlural() ? std::nullopt : std::optional<QString>(e.text());
    const intl::PluralForms* forms = e.pluralForms();
    if (!forms)
        return std::nullopt;
    static const QHash<QString, intl::PluralCategory> byName = {
        {QStringLiteral("zero"), intl::PluralCategory::zero}, {QStringLiteral("one"), intl::PluralCategory::one},
        {QStringLiteral("two"), intl::PluralCategory::two},   {QStringLiteral("few"), intl::PluralCategory::few},
        {QStringLiteral("many"), intl::PluralCategory::many}, {QStringLiteral("other"), intl::PluralCategory::other}};
    if (!byName.contains(form))
        return std::nullopt;
    return forms->form(byName.value(form));
}

// The ASCII digits of a text outside its placeholders, in order.
QString digitsOf(QString text)
{
    // Placeholders go first because their index is no part of the wording: "{0} of 200" and "200:
    // {0}" both give "200". Only one digit between braces counts as a placeholder.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d\\}"));
    text.remove(placeholder);
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            out += c;
    return out;
}

// The emoji a notification title starts with, without variation selectors; empty for a title
// that starts with a letter.
QString leadingEmoji(const QString& text)
{
    const qsizetype space = text.indexOf(u' ');
    if (space <= 0)
        return {};
    QString head = text.left(space);
    // toUcs4 joins surrogate pairs, so an emoji such as U+1F514 is tested whole and not by its
    // first half. "New message" stops at N (0x4E, below 0x2000), and the letter test stops words
    // in scripts above that limit, such as Chinese.
    const char32_t first = head.toUcs4().value(0);
    if (first < 0x2000 || QChar::isLetterOrNumber(first))
        return {};
    // The selector only affects how the symbol is drawn. Without it, U+2694 U+FE0F in one language
    // and U+2694 alone in another compare equal.
    head.remove(QChar(0xFE0F));
    return head;
}

bool hasForbiddenCharacter(const QString& text, bool lineBreaksAllowed)
{
    // Apart from the tab and carriage return these are no-break spaces, direction controls and the
    // byte order mark, which a reader of the catalogue cannot tell from a plain space or from
    // nothing. Each is one UTF-16 unit, so a test of single units finds them.
    static const QSet<char16_t> forbidden = {u'\t',  u'\r',  0x00A0, 0x2007, 0x202F, 0x200E, 0x200F, 0x061C, 0x202A,
                                             0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
    for (QChar c : text)
        if (forbidden.contains(c.unicode()) || (c == u'\n' && !lineBreaksAllowed))
            return true;
    return false;
}

struct LanguageData {
    QString code;
    QJsonObject table;
};

std::vector<LanguageData> languagesWithData()
{
    std::vector<LanguageData> out;
    for (QStringView code : intl::catalogueCodes()) {
        if (code == u"en" || code == u"ru")
            continue;
        const QByteArray raw =
            readFile(kSourceDir + QStringLiteral("/tests/unit/l10n/data/") + code.toString() + QStringLiteral(".json"));
        if (raw.isEmpty())
            continue;
        out.push_back({code.toString(), QJsonDocument::fromJson(raw).object()});
    }
    return out;
}

// A key that is absent or holds no array gives an empty list, so a language's table can leave out
// the exceptions it does not need.
QStringList stringList(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& item : v.toArray())
        out << item.toString();
    return out;
}

class CatalogueData : public test::IntlStateTest {};

}  // namespace

// Compares each translated text with the English entry of the same name. The language's table
// supplies the exceptions: which message set it takes, which names may differ in their digits and
// which may lack the word Zelmo. A code without a catalogue file is passed over.
TEST_F(CatalogueData, EachTranslationKeepsTheRulesOfEveryLanguage)
{
    const intl::MessageLookup* en = intl::findExact(QStringLiteral("en"));
    ASSERT_TRUE(en);
    for (QStringView codeView : intl::catalogueCodes()) {
        const QString code = codeView.toString();
        if (code == u"en" || code == u"ru")
            continue;
        const QByteArray raw =
            readFile(kSourceDir + QStringLiteral("/app/texts/intl/messages_") + code + QStringLiteral(".json"));
        if (raw.isEmpty())
            continue;
        SCOPED_TRACE(code.toStdString());
        const QJsonObject table =
            QJsonDocument::fromJson(
                readFile(kSourceDir + QStringLiteral("/tests/unit/l10n/data/") + code + QStringLiteral(".json")))
                .object();
        EXPECT_FALSE(table.isEmpty()) << "no table of fixed texts for this language";

        const auto parsed = intl::parseCatalogue(code, raw);
        // The rest of the loop reads the catalogue, so a failure here ends the whole test and the
        // codes that follow are not checked in that run.
        ASSERT_TRUE(parsed.catalogue);
        EXPECT_TRUE(parsed.problems.isEmpty()) << parsed.problems.join(u"; ").toStdString();

        const QSet<QString> expected = expectedNames(table.value(u"messageSet").toString() == u"shared");
        const QList<QString> keys = parsed.catalogue->messages().keys();
        const QSet<QString> held(keys.begin(), keys.end());
        EXPECT_TRUE((expected - held).isEmpty())
            << "missing: " << QStringList((expected - held).values()).join(u' ').toStdString();
        EXPECT_TRUE((held - expected).isEmpty())
            << "extra: " << QStringList((held - expected).values()).join(u' ').toStdString();

        const QStringList digitsDiffer = stringList(table.value(u"digitsDiffer"));
        const QStringList noZelmo = stringList(table.value(u"noZelmo"));
        for (auto it = parsed.catalogue->messages().begin(); it != parsed.catalogue->messages().end(); ++it) {
            const QString& name = it.key();
            const intl::MessageEntry* english = en->entry(name);
            ASSERT_TRUE(english) << name.toStdString();
            const QString englishText = english->text();
            for (const QString& text : textsOf(it.value())) {
                const std::string where = name.toStdString() + ": " + text.toStdString();
                EXPECT_FALSE(text.trimmed().isEmpty()) << where;
                EXPECT_EQ(text, text.normalized(QString::NormalizationForm_C)) << where;
                EXPECT_FALSE(hasForbiddenCharacter(text, englishText.contains(u'\n'))) << where;
                // A number written into the English text, such as 24, must return in the
                // translation with its digits in the same order. Plural entries and listed names
                // are exempt.
                if (!digitsDiffer.contains(name) && !it.value().isPlural()) {
                    EXPECT_EQ(digitsOf(text), digitsOf(englishText)) << where;
                }
                if (englishText.contains(u"Zelmo") && !noZelmo.contains(name)) {
                    EXPECT_TRUE(text.contains(u"Zelmo")) << where;
                }
                const QString emoji = leadingEmoji(englishText);
                // A notification title must open with the same emoji as the English one, followed
                // by exactly one space: what comes after the first space may not start with
                // another.
                if (name.startsWith(u"notif") && !emoji.isEmpty()) {
                    EXPECT_EQ(leadingEmoji(text), emoji) << where;
                    EXPECT_FALSE(text.mid(text.indexOf(u' ') + 1).startsWith(u' ')) << where;
                }
            }
        }
        if (const auto* badge = parsed.catalogue->entry(QStringLiteral("eventRewardBadge"))) {
            EXPECT_TRUE(badge->text().endsWith(QStringLiteral(" \U0001F315"))) << badge->text().toStdString();
        }
        if (const auto* hours = parsed.catalogue->entry(QStringLiteral("hoursLabel"))) {
            // Without the key the default is true, so the label must end in a space, as the
            // English "Hours: " does. A language whose label has none sets the key to false.
            EXPECT_EQ(hours->text().endsWith(u' '), table.value(u"hoursLabelTrailingSpace").toBool(true))
                << hours->text().toStdString();
        }
    }
}

TEST_F(CatalogueData, FixedTextsAndPluralChoicesMatchTheirTables)
{
    int languages = 0;
    for (const LanguageData& lang : languagesWithData()) {
        SCOPED_TRACE(lang.code.toStdString());
        const QByteArray raw =
            readFile(kSourceDir + QStringLiteral("/app/texts/intl/messages_") + lang.code + QStringLiteral(".json"));
        ASSERT_FALSE(raw.isEmpty()) << "a table without its catalogue";
        ++languages;
        const auto parsed = intl::parseCatalogue(lang.code, raw);
        ASSERT_TRUE(parsed.catalogue);

        // Each row: [name, form ("" for a fixed text or template), text].
        for (const QJsonValue& row : lang.table.value(u"quoted").toArray()) {
            const QJsonArray r = row.toArray();
            const QString name = r.at(0).toString();
            const QString form = r.at(1).toString();
            const intl::MessageEntry* e = parsed.catalogue->entry(name);
            ASSERT_TRUE(e) << name.toStdString();
            EXPECT_EQ(formText(*e, form).value_or(QStringLiteral("<no such form>")), r.at(2).toString())
                << name.toStdString() << " " << form.toStdString();
        }

        // Each row: [name, count, text the count selects].
        intl::setCurrentLocale(lang.code);
        for (const QJsonValue& row : lang.table.value(u"plurals").toArray()) {
            const QJsonArray r = row.toArray();
            const intl::MessageEntry* e = parsed.catalogue->entry(r.at(0).toString());
            ASSERT_TRUE(e) << r.at(0).toString().toStdString();
            // The count must be stored as an integer, because a plural entry throws on a text
            // argument. The span is a view of this one local, which outlives the call. evaluate
            // takes no language code, so the current locale is set before the loop.
            const intl::MessageArg count = qint64(r.at(1).toInteger());
            EXPECT_EQ(e->evaluate(std::span(&count, 1)), r.at(2).toString())
                << r.at(0).toString().toStdString() << " " << r.at(1).toInteger();
        }
        intl::setCurrentLocale(QString());
    }
    // With no table found nothing was compared, so the test reports itself as skipped and not as
    // passed.
    if (languages == 0)
        GTEST_SKIP() << "no translated catalogue yet";
}
