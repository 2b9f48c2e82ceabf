/*
 * Checks that each text accessor shows the right message for the current language, and what is
 * shown when a language lacks it. The registered catalogues and the current locale are shared by
 * the whole process, and an AppLocalizations object holds no language, so a load changes what
 * existing objects return. A sweep generated from the message list calls the accessors with sample
 * arguments and compares each result with the catalogue it should come from. Other tests fix
 * plural forms, fallbacks and change events by example. The last ones draw text to an image to see
 * where signs end up from right to left.
 */
#include "texts/intl/messages_all.h"
#include "texts/l10n/app_localizations.h"
#include "core/utils/text_direction.h"
#include "intl_state.h"
#include "support/event_loop.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace zelmo;
using intl::MessageArg;

namespace {

// The samples differ by position, "arg0", "arg1" and so on, so an accessor that swaps its
// arguments gives a different text.
QString sampleText(int i)
{
    return QStringLiteral("arg%1").arg(i);
}

// Yields 100, 101, 102 by position, so swapped numbers show up as well.
qint64 sampleInt(int i)
{
    return 100 + i;
}

// Calls every accessor with sample arguments and hands each result, with the message name and
// the arguments it stands for, to check. Returns the number of accessors.
template <typename Check>
int forEachAccessor(const AppLocalizations& l, Check check)
{
    int n = 0;
// Each entry of the included list expands to one call through the macros below. The list names an
// argument's type as Text or Int, and pasting that word onto ZELMO_ARG_ picks the matching sample.
#define ZELMO_ARG_Text(i) sampleText(i)
#define ZELMO_ARG_Int(i) sampleInt(i)
// The comma keeps counting and checking in one statement. The name is used twice: as the accessor
// to call and, turned into a string, as the message to look up.
#define ZELMO_TEXT(name) ++n, check(#name, l.name(), {});
// For messages whose accessor is called something else: the function is called, but the lookup
// goes by the message name.
#define ZELMO_TEXT_NAMED(function, name) ++n, check(#name, l.function(), {});
#define ZELMO_TEXT_1(name, T1, p1) ++n, check(#name, l.name(ZELMO_ARG_##T1(0)), {ZELMO_ARG_##T1(0)});
#define ZELMO_TEXT_2(name, T1, p1, T2, p2)                                                                             \
    ++n, check(#name, l.name(ZELMO_ARG_##T1(0), ZELMO_ARG_##T2(1)), {ZELMO_ARG_##T1(0), ZELMO_ARG_##T2(1)});
#define ZELMO_TEXT_3(name, T1, p1, T2, p2, T3, p3)                                                                     \
    ++n, check(#name, l.name(ZELMO_ARG_##T1(0), ZELMO_ARG_##T2(1), ZELMO_ARG_##T3(2)),                                 \
               {ZELMO_ARG_##T1(0), ZELMO_ARG_##T2(1), ZELMO_ARG_##T3(2)});
// 22 takes a form of its own in Russian, "22 участника", so a wrong choice of form shows in the
// sweep.
#define ZELMO_PLURAL(name, count) ++n, check(#name, l.name(22), {qint64{22}});
#define ZELMO_PLURAL_2(name, count, T2, p2)                                                                            \
    ++n, check(#name, l.name(22, ZELMO_ARG_##T2(1)), {qint64{22}, ZELMO_ARG_##T2(1)});
// The accessor takes no argument, yet its message has a placeholder; the value given in the list
// is what the catalogue side must be filled with.
#define ZELMO_TEXT_FIXED_ARG(name, value) ++n, check(#name, l.name(), {qint64{value}});
// Expands to nothing, so such messages are neither called nor counted.
#define ZELMO_NO_ACCESSOR(name, arity)
#include "texts/intl/message_set.def"
#undef ZELMO_ARG_Text
#undef ZELMO_ARG_Int
#undef ZELMO_TEXT
#undef ZELMO_TEXT_NAMED
#undef ZELMO_TEXT_1
#undef ZELMO_TEXT_2
#undef ZELMO_TEXT_3
#undef ZELMO_PLURAL
#undef ZELMO_PLURAL_2
#undef ZELMO_TEXT_FIXED_ARG
#undef ZELMO_NO_ACCESSOR
    return n;
}

// Works out the expected text straight from one catalogue, without any fallback. The code must
// belong to an existing catalogue, since the result of findExact is used unchecked; a name the
// catalogue lacks gives "<missing>", which then fails the comparison.
QString catalogueText(const char* code, const char* name, const std::vector<MessageArg>& args)
{
    return intl::findExact(QString::fromLatin1(code))
        ->evaluate(QString::fromLatin1(name), args)
        .value_or(QStringLiteral("<missing>"));
}

// Counts the language changes a widget sees.
class RetranslatingWidget : public QWidget {
public:
    using QWidget::QWidget;
    int languageChanges = 0;

protected:
    void changeEvent(QEvent* event) override
    {
        // Counted before the event goes on to the base class, which still has to handle it.
        if (event->type() == QEvent::LanguageChange)
            ++languageChanges;
        QWidget::changeEvent(event);
    }
};

}  // namespace

// Every test here changes process-wide language state, and some expect to start before any load.
// The shared base is what has to keep one test's languages out of the next.
class AppLocalizationsTest : public zelmo::test::IntlStateTest {};

TEST_F(AppLocalizationsTest, BeforeAnyLoadEveryAccessorShowsItsRussianDefault)
{
    const AppLocalizations l = AppLocalizations::current();
    EXPECT_EQ(l.accountSettings(), QStringLiteral("Настройки аккаунта"));
    EXPECT_EQ(l.chatNameTooLong(), QStringLiteral("Название должно быть короче 30 символов"));
    EXPECT_EQ(l.membersCount(1), QStringLiteral("1 участник"));
    // Collects nothing itself: each accessor is compared with the Russian catalogue on the spot,
    // and the name is printed on a mismatch.
    const int n = forEachAccessor(l, [](const char* name, const QString& text, std::vector<MessageArg> args) {
        EXPECT_EQ(text, catalogueText("ru", name, args)) << name;
    });
    // Guards against the sweep silently shrinking. The number has to be changed along with the
    // message list whenever an accessor is added or removed.
    EXPECT_EQ(n, 594);
}

TEST_F(AppLocalizationsTest, LoadedEnglishOrRussianAnswersEveryAccessorFromItsCatalogue)
{
    for (const char* code : {"en", "ru"}) {
        const AppLocalizations l = AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        forEachAccessor(l, [code](const char* name, const QString& text, std::vector<MessageArg> args) {
            EXPECT_EQ(text, catalogueText(code, name, args)) << code << " " << name;
        });
    }
    const AppLocalizations l = AppLocalizations::load(LocaleId("en"));
    EXPECT_EQ(l.chatNameTooLong(), "Name must be less than 30 characters");
    EXPECT_EQ(l.delete_(), "Delete");
    EXPECT_EQ(l.membersCount(1), "1 member");
    EXPECT_EQ(l.membersCount(0), "0 members");
    EXPECT_EQ(l.vantlesBalanceProfile(-5), "Vantles: -5");
    // Numbers go into a text without digit grouping, and a negative one keeps its plain sign.
    EXPECT_EQ(l.vantlesBalanceProfile(1234567), "Vantles: 1234567");
    // An argument that looks like a placeholder must stay as it is. Filling {0} with "{1}" and
    // then replacing {1} in the result would put the chat name in twice.
    EXPECT_EQ(l.notifBodySquareAttack(QStringLiteral("{1}"), QStringLiteral("Chat {0}")),
              catalogueText("en", "notifBodySquareAttack", {QStringLiteral("{1}"), QStringLiteral("Chat {0}")}));
    // The comparison above would also pass if both sides replaced twice, so the literal braces are
    // looked for separately.
    EXPECT_TRUE(l.notifBodySquareAttack(QStringLiteral("{1}"), QStringLiteral("Chat {0}")).contains("{1}"));
}

TEST_F(AppLocalizationsTest, RussianPluralFollowsRussianRules)
{
    const AppLocalizations l = AppLocalizations::load(LocaleId("ru"));
    EXPECT_EQ(l.membersCount(1), QStringLiteral("1 участник"));
    EXPECT_EQ(l.membersCount(22), QStringLiteral("22 участника"));
    // Zero shares its form with 5, and 11 does too although it ends in 1, while 22 follows the
    // numbers ending in 2.
    EXPECT_EQ(l.membersCount(0), QStringLiteral("0 участников"));
    EXPECT_EQ(l.membersCount(11), QStringLiteral("11 участников"));
}

TEST_F(AppLocalizationsTest, RegionalLocalesReachTheirLanguagesCatalogue)
{
    const AppLocalizations l = AppLocalizations::load(LocaleId("en", std::nullopt, QStringLiteral("GB")));
    // The full locale stays current even though the texts come from the plain "en" catalogue.
    EXPECT_EQ(intl::currentLocale(), "en_GB");
    EXPECT_EQ(l.aboutSection(), "About");
}

TEST_F(AppLocalizationsTest, MissingMessagesAndMissingCataloguesFallBackToEnglish)
{
    // A translation that lacks some names, as the 23 translations do.
    static const intl::MessageLookup german(QStringLiteral("de"), [] {
        // Holds one message of each sort, plain, with a placeholder and plural, so each sort is
        // seen both translated and missing. The object is static because the loader hands out a
        // pointer to it.
        QHash<QString, intl::MessageEntry> m;
        m.insert(QStringLiteral("aboutSection"), intl::MessageEntry::fixedText(QStringLiteral("Über mich")));
        m.insert(QStringLiteral("banExpires"), intl::MessageEntry::templateText(QStringLiteral("Sperre bis {0}"), 1));
        // Only two forms are given, which is all German needs: 3 falls under "other" and reads "3
        // Mitglieder".
        intl::PluralForms forms;
        forms.form(intl::PluralCategory::one) = QStringLiteral("{0} Mitglied");
        forms.form(intl::PluralCategory::other) = QStringLiteral("{0} Mitglieder");
        m.insert(QStringLiteral("membersCount"), intl::MessageEntry::plural(forms));
        return m;
    }());
    // From here on the default is English rather than the Russian shown before any load, and the
    // made-up German catalogue can be registered.
    intl::messageLookup().initialise();
    intl::messageLookup().addLocale(QStringLiteral("de"), [](const QString&) { return &german; });

    // Taken before German is loaded and read again afterwards, to show that an existing object
    // follows the change.
    const AppLocalizations before = AppLocalizations::current();
    EXPECT_EQ(before.aboutSection(), QStringLiteral("About"));  // current locale is still en_US

    // There is no catalogue for de_AT, so the one registered for "de" has to answer.
    AppLocalizations::load(LocaleId("de", std::nullopt, QStringLiteral("AT")));
    EXPECT_EQ(before.aboutSection(), QStringLiteral("Über mich"));  // instances carry no locale
    EXPECT_EQ(before.banExpires(QStringLiteral("morgen")), QStringLiteral("Sperre bis morgen"));
    // The German catalogue lacks these two names, one without and one with an argument. The
    // argument must still be filled into the English text.
    EXPECT_EQ(before.accountSettings(), catalogueText("en", "accountSettings", {}));
    EXPECT_EQ(before.failedToStartChat(QStringLiteral("E")),
              catalogueText("en", "failedToStartChat", {QStringLiteral("E")}));
    EXPECT_EQ(before.membersCount(3), QStringLiteral("3 Mitglieder"));
    EXPECT_EQ(before.chatNameTooLong(), QStringLiteral("Name must be less than 30 characters"));

    // A locale no catalogue answers for shows English, plural forms chosen by its own rules.
    const AppLocalizations other = AppLocalizations::load(LocaleId("xx"));
    EXPECT_EQ(other.aboutSection(), QStringLiteral("About"));
    EXPECT_EQ(other.membersCount(1), QStringLiteral("1 member"));
    EXPECT_EQ(other.membersCount(5), QStringLiteral("5 members"));

    // Switching back finds the earlier registration.
    EXPECT_EQ(AppLocalizations::load(LocaleId("de")).aboutSection(), QStringLiteral("Über mich"));
}

// Each read answers from what is registered and current at that moment, though the texts of a
// language are worked out once: a later registration, language or reset shows at once.
TEST_F(AppLocalizationsTest, ARegistrationLanguageChangeOrResetAfterATextWasReadShowsAtOnce)
{
    static const intl::MessageLookup own(QStringLiteral("xx"), [] {
        QHash<QString, intl::MessageEntry> m;
        m.insert(QStringLiteral("aboutSection"), intl::MessageEntry::fixedText(QStringLiteral("xx about")));
        return m;
    }());
    // This one object is read throughout the test, so any text it kept from an earlier step would
    // show.
    const AppLocalizations l = AppLocalizations::current();
    const QString russian = catalogueText("ru", "aboutSection", {});
    EXPECT_EQ(l.aboutSection(), russian);
    intl::messageLookup().initialise();
    AppLocalizations::load(LocaleId("xx"));
    // "xx" is current but has no catalogue yet, so the text comes from English. This read also
    // gives a remembered text the chance to go stale before the registration below.
    EXPECT_EQ(l.aboutSection(), QStringLiteral("About"));
    intl::messageLookup().addLocale(QStringLiteral("xx"), [](const QString&) { return &own; });
    EXPECT_EQ(l.aboutSection(), QStringLiteral("xx about"));
    // The new catalogue holds a single text; the other names must keep falling back to English.
    EXPECT_EQ(l.accountSettings(), catalogueText("en", "accountSettings", {}));
    AppLocalizations::load(LocaleId("ru"));
    EXPECT_EQ(l.aboutSection(), russian);
    // The locale is set directly this time, without load, and the change must be noticed all the
    // same.
    intl::setCurrentLocale(QStringLiteral("xx"));
    EXPECT_EQ(l.aboutSection(), QStringLiteral("xx about"));
    // Takes away the registrations and the current language, so the next read must give the
    // Russian default again.
    reset();
    EXPECT_EQ(l.aboutSection(), russian);
}

TEST_F(AppLocalizationsTest, EveryLanguageButRussianFillsItsGapsInEnglish)
{
    // The real translations: the names they lack show the English text, never Russian.
    for (const char* code : {"de", "ar", "ja", "hi", "xx"}) {
        const AppLocalizations l = AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        // Null for "xx", which has no catalogue; then every name is expected in English.
        const intl::MessageLookup* own = intl::findExact(QString::fromLatin1(code));
        forEachAccessor(l, [&](const char* name, const QString& text, std::vector<MessageArg> args) {
            // Decided name by name, so the test stays right when a translation gains or loses
            // messages.
            const bool held = own && own->entry(QString::fromLatin1(name));
            // Right to left, signed numbers come isolated.
            const QString expected = catalogueText(held ? code : "en", name, args);
            EXPECT_EQ(text, QLatin1String(code) == QLatin1String("ar") ? isolatedSignedNumbers(expected) : expected)
                << code << " " << name;
        });
    }
    // Russian is the exception: its regional locale reads the Russian catalogue.
    const AppLocalizations ru = AppLocalizations::load(LocaleId("ru", std::nullopt, QStringLiteral("RU")));
    EXPECT_EQ(ru.accountSettings(), QStringLiteral("Настройки аккаунта"));
}

TEST_F(AppLocalizationsTest, LanguageChangeReachesEveryWidgetOnlyWhenTheLanguageChanges)
{
    // Russian is made current first, so that loading English later is a real change.
    AppLocalizations::load(LocaleId("ru"));
    auto window = std::make_unique<RetranslatingWidget>();
    auto* child = new RetranslatingWidget(window.get());
    // Delivers what is still queued from the first load and from creating the widgets. Without
    // this and the zeroing below, those events could be counted as part of the change to English.
    zelmo::test::drainEvents();
    window->languageChanges = child->languageChanges = 0;

    AppLocalizations::load(LocaleId("en"));
    EXPECT_EQ(window->languageChanges, 0) << "posted, not sent inside load";
    zelmo::test::drainEvents();
    EXPECT_EQ(window->languageChanges, 1);
    // Exactly one for the child as well: it must not be told once by itself and again through its
    // window.
    EXPECT_EQ(child->languageChanges, 1);
    EXPECT_EQ(AppLocalizations::current().aboutSection(), "About");

    // Loading the language that is already current must not make the widgets rebuild their texts,
    // so the count stays at 1.
    AppLocalizations::load(LocaleId("en"));
    zelmo::test::drainEvents();
    EXPECT_EQ(window->languageChanges, 1);
}

TEST_F(AppLocalizationsTest, TheProjectsOwnTextsAreInEveryLanguageAndNeverShadowTheCatalogues)
{
    // A name present in both sets would leave it unclear which text an accessor shows, so the two
    // sets must not overlap.
    for (const intl::MessageInfo& info : intl::extraMessageSet())
        EXPECT_FALSE(intl::findMessageInfo(QString(info.name))) << info.name.data() << " is a catalogue name";
    // Every language of the catalogues holds every one of the project's texts, each with its
    // placeholders intact (an entry that loses one is left out and so counted missing).
    int languages = 0;
    for (QStringView code : intl::catalogueCodes()) {
        QFile file(QStringLiteral(":/intl/messages_extra_%1.json").arg(code));
        // An assertion, because nothing below makes sense for a language without its file.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code.toString().toStdString();
        ++languages;
        // Names are checked against the project's own message list here, not the catalogues' list,
        // which does not know them.
        const intl::ParsedCatalogue parsed =
            intl::parseCatalogue(code.toString(), file.readAll(), intl::findExtraMessageInfo);
        ASSERT_TRUE(parsed.catalogue) << code.toString().toStdString();
        EXPECT_TRUE(parsed.problems.isEmpty())
            << code.toString().toStdString() << " " << parsed.problems.join(u'\n').toStdString();
        for (const intl::MessageInfo& info : intl::extraMessageSet())
            EXPECT_TRUE(parsed.catalogue->entry(QString(info.name)))
                << code.toString().toStdString() << " " << info.name.data();
        // With every expected name already found, an equal size means the file holds no names
        // beyond them.
        EXPECT_EQ(parsed.catalogue->messages().size(), qsizetype(intl::extraMessageSet().size()))
            << code.toString().toStdString();
    }
    // Has to be raised when a language is added; it also keeps the loop from passing on an empty
    // list of codes.
    EXPECT_EQ(languages, 25);

    // Before any language and in Russian the Russian text; every other language its own, and
    // an unknown one English.
    EXPECT_EQ(AppLocalizations::current().draftPrefix(), QStringLiteral("Черновик: "));
    EXPECT_EQ(AppLocalizations::load(LocaleId("ru")).userBlocked(QStringLiteral("bob")),
              QStringLiteral("@bob заблокирован"));
    EXPECT_EQ(AppLocalizations::load(LocaleId("de")).draftPrefix(), QStringLiteral("Entwurf: "));
    EXPECT_EQ(AppLocalizations::load(LocaleId("ja")).averageReputation(134), QStringLiteral("平均評価: 134 / 200"));
    EXPECT_EQ(AppLocalizations::load(LocaleId("fa")).userBlocked(QStringLiteral("bob")),
              QStringLiteral("@bob مسدود شد"));
    for (const char* code : {"en", "xx"}) {
        const AppLocalizations l = AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        EXPECT_EQ(l.draftPrefix(), QStringLiteral("Draft: ")) << code;
        EXPECT_EQ(l.averageReputation(134), QStringLiteral("Average reputation: 134 / 200")) << code;
    }
    // Names the catalogues hold without an accessor of their own read the catalogue.
    EXPECT_EQ(AppLocalizations::load(LocaleId("de")).securitySettings(), catalogueText("en", "securitySettings", {}));
    EXPECT_EQ(AppLocalizations::load(LocaleId("ru")).securityLastActivity(QStringLiteral("—")),
              QStringLiteral("Последняя активность: —"));
}

// A count of Vantles (or of people, or check-ins) reads in the plural form its number takes, in
// every text that shows one.
TEST_F(AppLocalizationsTest, CountsTakeThePluralFormOfTheirNumber)
{
    using Text = QString (AppLocalizations::*)(qint64) const;
    // Accessors are held as member pointers, so one table covers every text that takes a single
    // count. In Russian 1 and 21 give "вантл", 3 gives "вантла" and 5 "вантлов"; Polish separates
    // 3 from 5 as well, while Japanese has one form.
    const struct {
        const char* language;
        Text text;
        qint64 count;
        QString shown;
    } cases[] = {
        {"en", &AppLocalizations::coinsCount, 1, QStringLiteral("1 Vantle")},
        {"en", &AppLocalizations::coinsCount, 9, QStringLiteral("9 Vantles")},
        {"en", &AppLocalizations::attackCost, 1, QStringLiteral("Cost: 1 Vantle")},
        {"en", &AppLocalizations::upgradeCostInfo, 1, QStringLiteral("Cost: 1 Vantle")},
        {"en", &AppLocalizations::pointRenewCost, 1, QStringLiteral("Renew (1 vantle)")},
        {"en", &AppLocalizations::eventBankPreview, 1, QStringLiteral("Event bank: 1 vantle will be deducted")},
        {"en", &AppLocalizations::eventBankPreview, 20, QStringLiteral("Event bank: 20 vantles will be deducted")},
        {"en", &AppLocalizations::eventScanSuccess, 1, QStringLiteral("Reward +1 vantle given")},
        {"en", &AppLocalizations::pointEventsRefundAmount, 1,
         QStringLiteral("Its events are deleted as well; 1 Vantle left in their banks will be refunded.")},
        {"ru", &AppLocalizations::coinsCount, 1, QStringLiteral("1 вантл")},
        {"ru", &AppLocalizations::coinsCount, 3, QStringLiteral("3 вантла")},
        {"ru", &AppLocalizations::coinsCount, 5, QStringLiteral("5 вантлов")},
        {"ru", &AppLocalizations::coinsCount, 21, QStringLiteral("21 вантл")},
        {"ru", &AppLocalizations::eventScanSuccess, 5, QStringLiteral("Награда +5 вантлов выдана")},
        {"de", &AppLocalizations::attackCostDialog, 1, QStringLiteral("Kosten: 1 Vantle")},
        {"de", &AppLocalizations::attackCostDialog, 2, QStringLiteral("Kosten: 2 Vantles")},
        {"pl", &AppLocalizations::coinsCount, 3, QStringLiteral("3 Vantle")},
        {"pl", &AppLocalizations::coinsCount, 5, QStringLiteral("5 Vantleów")},
        {"ar", &AppLocalizations::coinsCount, 1, QStringLiteral("1 Vantle")},
        {"ja", &AppLocalizations::coinsCount, 1, QStringLiteral("1Vantle")},
        // People and check-ins counted alike.
        {"ru", &AppLocalizations::favoritesCount, 1, QStringLiteral("1 добавил в избранное")},
        {"ru", &AppLocalizations::favoritesCount, 5, QStringLiteral("5 добавили в избранное")},
        {"en", &AppLocalizations::pointCheckins, 1, QStringLiteral("1 check-in")},
        {"en", &AppLocalizations::pointCheckins, 12, QStringLiteral("12 check-ins")},
    };
    for (const auto& c : cases) {
        // Must come before the call in each round: the object has no language of its own, and the
        // text follows the one loaded last.
        const AppLocalizations l = AppLocalizations::load(LocaleId(QString::fromLatin1(c.language)));
        EXPECT_EQ((l.*c.text)(c.count), c.shown) << c.language << " " << c.count;
    }
}

namespace {

// The text drawn right to left in a face whose characters are all equally wide.
QImage drawnRightToLeft(const QString& text)
{
    // All drawings share one fixed size, so two of them can be compared pixel by pixel. The text
    // has to fit the width, or its cut-off part could not be compared.
    QImage image(1600, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Equal widths matter: swapping one character must leave the others where they are, or the
    // differing columns would spread beyond it.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(Qt::black);
    // Signs have no strong direction of their own, so where they land depends on the direction of
    // the whole text. It is set here and not left to be guessed from the first letters.
    p.setLayoutDirection(Qt::RightToLeft);
    // Without AlignAbsolute, Qt would mirror AlignRight to the left edge in a right-to-left
    // layout.
    p.drawText(image.rect(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, text);
    return image;
}

// The first and last columns where two drawings differ.
std::pair<int, int> differingColumns(const QImage& a, const QImage& b)
{
    // Stays at -1 for both when the drawings are the same. Both images must have the same size, as
    // only the first one's bounds are used.
    int first = -1, last = -1;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                // One differing pixel is enough to mark a column, so the rest of it is skipped.
                break;
            }
    return {first, last};
}

// Whether, drawn right to left, every "+" or "-" in front of a digit stands on its left, as "+1"
// reads (and not "1+"). Each is found by swapping it for a character of its kind and width.
bool signsLeadTheirNumbers(const QString& text)
{
    const QImage drawn = drawnRightToLeft(text);
    // Stops one short of the end because each step also looks at the following character.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if ((text[i] != u'+' && text[i] != u'-') || !text[i + 1].isDigit())
            continue;
        QString otherSign = text;
        // Plus and minus are treated alike when text is ordered for display, so the swap changes
        // the shape but not the place.
        otherSign[i] = text[i] == u'+' ? u'-' : u'+';
        QString otherDigit = text;
        const int value = text[i + 1].digitValue();
        // Subtracting the digit's value gives the zero of its own script, so a non-Latin digit is
        // replaced by one of the same script. Adding 5 modulo 10 always yields another digit: 1
        // becomes 6 and 8 becomes 3.
        otherDigit[i + 1] = QChar(text[i + 1].unicode() - value + (value + 5) % 10);
        const auto sign = differingColumns(drawn, drawnRightToLeft(otherSign));
        const auto digit = differingColumns(drawn, drawnRightToLeft(otherDigit));
        // The sign's columns must end before the digit's begin: 100 to 107 against 110 to 118
        // passes, the reverse fails. A first column of -1 means the swap changed nothing visible,
        // so the place is unknown and counts as a failure.
        if (sign.first < 0 || digit.first < 0 || sign.second >= digit.first)
            return false;
    }
    // A text without any signed number also ends up here.
    return true;
}

}  // namespace

// Right to left, "(+1 vantle)" reads with its sign in front of the number, in the point editor's
// labels and in every sentence that puts a signed amount into its text.
TEST_F(AppLocalizationsTest, SignedAmountsKeepTheirSignInFrontInRightToLeftLanguages)
{
    for (const char* code : {"ar", "he", "fa"}) {
        const AppLocalizations l = AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        // The reward is read with 5 and with 1 because singular and plural are separate sentences,
        // each placing the sign itself.
        for (const QString& text : {l.pointPhone(), l.pointWebsite(), l.eventScanSuccess(5), l.eventScanSuccess(1)}) {
            EXPECT_TRUE(signsLeadTheirNumbers(text)) << code << ": " << text.toStdString();
        }
    }
    // Left to right nothing is added.
    EXPECT_EQ(AppLocalizations::load(LocaleId("en")).pointPhone(), QStringLiteral("Phone (+1 vantle)"));
}
