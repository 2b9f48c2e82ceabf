/*
 * Exercises a user's profile page and the pure rules behind it, using canned service answers in
 * place of a server. The fixture gives the page callbacks that return the small coroutines below,
 * plus a navigator that records what it is asked to do. A test sets the fixture's flags, builds a
 * page with make(), waits for a block to appear or a load to end, then reads the widgets or the
 * recorded calls. The callbacks read the flags when the page calls them, so a flag has to be set
 * before the load it is meant to affect.
 */
#include "core/errors/app_exception.h"
#include "core/intl/locale_id.h"
#include "core/navigation/route_arguments.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/pages/profile/user_profile_page.h"
#include "presentation/pages/profile/user_profile_rules.h"
#include "presentation/widgets/reputation/reputation_widgets.h"
#include "support/event_loop.h"
#include "support/recording_navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// A null username leaves the optional unset, the case in which a chat has to be referred to by its
// id.
Chat chat(qint64 id, const char* name, const char* username = nullptr)
{
    Chat::Data d;
    d.id = id;
    d.name = QString::fromUtf8(name);
    if (username)
        d.username = QString::fromLatin1(username);
    d.memberCount = 12;
    return Chat(std::move(d));
}

Point point(qint64 id, const char* name, QStringList tags)
{
    Point::Data d;
    d.id = id;
    d.name = QString::fromUtf8(name);
    d.tags = std::move(tags);
    return Point(std::move(d));
}

// The list is taken by value so that the coroutine frame owns it and does not depend on the
// caller's temporary.
QCoro::Task<QList<Chat>> chatsAnswer(QList<Chat> chats, bool fail)
{
    if (fail)
        throw AppException(QStringLiteral("offline"));
    // This co_return also makes the function a coroutine, so the exception above is kept in the
    // task and reaches whoever awaits it instead of escaping from the call itself.
    co_return chats;
}

QCoro::Task<QList<Point>> pointsAnswer(QList<Point> points)
{
    co_return points;
}

QCoro::Task<UserReputation> reputationAnswer(UserReputation r)
{
    co_return r;
}

// The score of 150 differs from the fixture's global 120, so a test can tell which score reached
// which meter.
QCoro::Task<qint64> chatScoreAnswer(bool fail)
{
    if (fail)
        throw AppException(QStringLiteral("no score"));
    co_return 150;
}

// The pages built here hold callbacks that capture the fixture, so a page must not outlive its
// test; the tests keep them in locals.
class UserProfileTest : public ::testing::Test {
protected:
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    // An alias into the navigator, so it must be declared after nav: members are initialised in
    // declaration order. Setting it switches between full-screen navigation and panes, even for a
    // page already built.
    bool& wide = nav->wide;
    bool chatsFail = false;
    bool chatScoreFails = false;
    // Empty stands for a signed-out viewer. The default 1 differs from anna's id 7, so by default
    // the profile belongs to someone else.
    std::optional<qint64> me = 1;
    UserReputation reputation;

    // The navigator's calls: "push <location>", "back", "pane <page> <location>", "pane back".
    QStringList calls() const
    {
        // Flattens the records to strings so that a whole sequence can be compared at once. A kind
        // not listed here is still written out with its target, so an unexpected call makes the
        // comparison fail instead of vanishing.
        QStringList out;
        for (const auto& c : nav->calls) {
            if (c.kind == QLatin1String("push"))
                out << QStringLiteral("push ") + c.target;
            else if (c.kind == QLatin1String("pop"))
                out << QStringLiteral("back");
            else if (c.kind == QLatin1String("pushOnTop"))
                out << QStringLiteral("pane ") + c.target + u' ' + c.state.location;
            else if (c.kind == QLatin1String("popPane"))
                out << QStringLiteral("pane back");
            else
                out << c.kind + u' ' + c.target;
        }
        return out;
    }
    // Searches from the newest call backwards and skips pane calls, so it still finds the last
    // push after later pane navigation. Gives an empty std::any if nothing was pushed.
    std::any lastExtra() const
    {
        for (auto it = nav->calls.rbegin(); it != nav->calls.rend(); ++it)
            if (it->kind == QLatin1String("push"))
                return it->extra;
        return {};
    }
    // The counterpart of lastExtra() for panes, whose arguments travel inside a whole RouteState.
    // Without a pane call the result is a default state.
    RouteState lastPane() const
    {
        for (auto it = nav->calls.rbegin(); it != nav->calls.rend(); ++it)
            if (it->kind == QLatin1String("pushOnTop"))
                return it->state;
        return {};
    }

    void SetUp() override
    {
        // The tests compare visible English text, such as the "All" chip, so the language is fixed
        // before a page is built.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        reputation.globalScore = 120;
        reputation.history = {{DateTime::local(2026, 3, 1), 110}, {DateTime::local(2026, 4, 1), 120}};
    }

    std::unique_ptr<UserProfilePage> make(UserProfileArguments args)
    {
        UserProfilePage::Dependencies d;
        d.services.chats = [this](qint64) {
            // Row 0 has a username and row 1 has none, which covers both ways of referring to a
            // chat.
            return chatsAnswer({chat(5, "Old Town", "oldtown"), chat(6, "Riverside")}, chatsFail);
        };
        d.services.points = [](qint64) {
            // Both points carry "bar" and one carries "food", so the two filters give different
            // counts, 2 and 1.
            return pointsAnswer({point(1, "Café", {QStringLiteral("food"), QStringLiteral("bar")}),
                                 point(2, "Pub", {QStringLiteral("bar")})});
        };
        d.services.reputation = [this](qint64) { return reputationAnswer(reputation); };
        d.services.chatReputation = [this](QString, qint64) { return chatScoreAnswer(chatScoreFails); };
        d.signedInUserId = [this] { return me; };
        auto page = std::make_unique<UserProfilePage>(PageContext{nav}, std::move(d), std::move(args));
        page->resize(400, 900);
        // The page has to be shown, because isVisible() is false for each child of a hidden window
        // and the visibility checks would mean nothing.
        page->show();
        drainEvents();
        return page;
    }

    // The name is left empty so that the header must fall back to the username. The chat's name is
    // set even when fromChat is empty, which lets a test show that the id, not the name, decides
    // whether there is a chat tab.
    static UserProfileArguments anna(std::optional<QString> fromChat = std::nullopt)
    {
        UserProfileArguments a;
        a.username = QStringLiteral("anna");
        a.name = QString();
        a.userId = 7;
        a.fromChatId = std::move(fromChat);
        a.fromChatName = QStringLiteral("Old Town");
        return a;
    }
};

}  // namespace

TEST(UserProfileRules, ShortChatNameCutsAt12WithoutSplittingAPair)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleId(QStringLiteral("en")));
    // Lengths count UTF-16 units. 14 units stay whole, while 15 are cut to 12 plus an ellipsis.
    // With eleven letters before the emoji, its pair fills units 12 and 13, so the cut moves back
    // to 11; with ten letters the pair ends exactly at 12 and is kept.
    const struct {
        std::optional<QString> name;
        QString shown;
    } cases[] = {
        {QStringLiteral("Fourteen chars"), QStringLiteral("Fourteen chars")},
        {QStringLiteral("Fifteen chars!!"), QStringLiteral("Fifteen char…")},
        {QStringLiteral("abcdefghijk😀xyz"), QStringLiteral("abcdefghijk…")},  // the emoji would be halved
        {QStringLiteral("abcdefghij😀xyz"), QStringLiteral("abcdefghij😀…")},
        {std::nullopt, l10n.thisChat()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserProfileRules::shortChatName(c.name, l10n), c.shown) << c.shown.toStdString();
}

TEST(UserProfileRules, ColoursNamesTagsAndChatTaps)
{
    const QColor blueGrey(0x60, 0x7D, 0x8B);
    EXPECT_EQ(UserProfileRules::avatarColor(std::nullopt), blueGrey);
    EXPECT_EQ(UserProfileRules::avatarColor(QStringLiteral("not a colour")), blueGrey);
    EXPECT_EQ(UserProfileRules::avatarColor(QStringLiteral("#E53935")), QColor(0xE5, 0x39, 0x35));
    // Eight hex digits are read as alpha first, then red, green and blue, so 80 is the alpha.
    EXPECT_EQ(UserProfileRules::avatarColor(QStringLiteral("#80E53935")).alpha(), 0x80) << "the lowest 32 bits";

    EXPECT_EQ(UserProfileRules::displayName(QString(), QStringLiteral("anna")), QStringLiteral("anna"));
    EXPECT_EQ(UserProfileRules::displayName(QStringLiteral("Anna"), QStringLiteral("anna")), QStringLiteral("Anna"));

    const QList<Point> points{point(1, "Café", {QStringLiteral("food"), QStringLiteral("bar")}),
                              point(2, "Pub", {QStringLiteral("bar")})};
    // Tags keep the order in which they first appear and are not repeated; sorting would put "bar"
    // first.
    EXPECT_EQ(UserProfileRules::collectTags(points), (QStringList{"food", "bar"}));
    EXPECT_EQ(UserProfileRules::pointsWithTag(points, QStringLiteral("bar")).size(), 2);
    EXPECT_EQ(UserProfileRules::pointsWithTag(points, QStringLiteral("food")).size(), 1);
    EXPECT_EQ(UserProfileRules::pointsWithTag(points, std::nullopt).size(), 2);

    const Chat named = chat(5, "Old Town", "oldtown");
    const Chat plain = chat(6, "Riverside");
    // The profile may have been opened with either the chat's id or its username, and both must be
    // recognised as the same chat.
    for (const char* from : {"5", "oldtown"})
        EXPECT_TRUE(UserProfileRules::chatRowAction(named, QString::fromLatin1(from)).goesBack) << from;
    EXPECT_FALSE(UserProfileRules::chatRowAction(named, QStringLiteral("6")).goesBack);
    EXPECT_FALSE(UserProfileRules::chatRowAction(named, std::nullopt).goesBack);
    // The username is preferred as the reference, and the id is used when there is none.
    EXPECT_EQ(UserProfileRules::chatRowAction(named, std::nullopt).reference, QStringLiteral("oldtown"));
    EXPECT_EQ(UserProfileRules::chatRowAction(plain, std::nullopt).reference, QStringLiteral("6"));
}

TEST_F(UserProfileTest, HeaderFromTheOpenerAndTheDirectMessageButtonOnlyForOthers)
{
    auto page = make(anna());
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("anna")) << "an empty name shows the username";
    EXPECT_EQ(page->headerColor(), QColor(0x60, 0x7D, 0x8B));
    ASSERT_NE(page->directMessageButton(), nullptr);
    EXPECT_EQ(page->directMessageButton()->objectName(), QStringLiteral("dm_button"));

    me = 7;
    EXPECT_EQ(make(anna())->directMessageButton(), nullptr) << "one's own profile";
    me = std::nullopt;
    EXPECT_NE(make(anna())->directMessageButton(), nullptr) << "a signed-out viewer";

    // Without a user id there is nobody to message and nothing to load, so the button, the
    // reputation section and the chats are all absent.
    UserProfileArguments bare;
    bare.username = QStringLiteral("ghost");
    auto noId = make(bare);
    EXPECT_EQ(noId->directMessageButton(), nullptr);
    EXPECT_EQ(noId->reputation(), nullptr);
    EXPECT_FALSE(noId->chatsBlock()->isVisible());
}

TEST_F(UserProfileTest, DirectMessageOpensADirectChatScreen)
{
    auto page = make(anna());
    QTest::mouseClick(page->directMessageButton(), Qt::LeftButton);
    ASSERT_EQ(calls(), QStringList{"push /chats/dm-7"});
    // Rebuilds the state a route would receive from the push and reads it back through
    // chatScreenArguments(), so the page and the chat screen must agree on the format.
    RouteState narrow;
    narrow.pathParameters.insert(QStringLiteral("chatId"), QStringLiteral("dm-7"));
    narrow.extra = lastExtra();
    const ChatScreenArguments a = chatScreenArguments(narrow);
    EXPECT_TRUE(a.direct);
    EXPECT_EQ(a.peerUserId, 7);
    EXPECT_EQ(a.peerUsername, QStringLiteral("anna"));
    EXPECT_EQ(a.title, QString()) << "the name as given";

    // The same page is clicked again, so the layout has to be looked up at each click and not
    // remembered from construction.
    wide = true;
    QTest::mouseClick(page->directMessageButton(), Qt::LeftButton);
    EXPECT_EQ(calls().last(), QStringLiteral("pane ChatScreen /chats/dm-7"));
    EXPECT_TRUE(chatScreenArguments(lastPane()).direct);
}

TEST_F(UserProfileTest, TheChatTheProfileCameFromGoesBackOthersOpen)
{
    auto page = make(anna(QStringLiteral("oldtown")));
    // openChat() takes a row index, so the list must have arrived first.
    ASSERT_TRUE(waitUntil([&] { return page->chatsBlock()->isVisible(); }));
    page->openChat(0);
    page->openChat(1);
    wide = true;
    page->openChat(0);
    page->openChat(1);
    // Row 0 is the chat the profile came from, so it goes back in either layout; row 1 opens under
    // its id 6.
    EXPECT_EQ(calls(), (QStringList{"back", "push /chats/6", "pane back", "pane ChatScreen /chats/6"}));
    RouteState narrow;
    narrow.extra = lastExtra();
    EXPECT_EQ(chatScreenArguments(narrow).title, QStringLiteral("Riverside"));
}

TEST_F(UserProfileTest, TagChipsFilterThePointsAndFailedListsStayHidden)
{
    auto page = make(anna());
    ASSERT_TRUE(waitUntil([&] { return page->pointsBlock()->isVisible(); }));
    EXPECT_EQ(page->tagChipTexts(), (QStringList{"All", "food", "bar"}));
    page->selectTag(QStringLiteral("bar"));
    EXPECT_EQ(page->shownPoints().size(), 2);
    page->selectTag(QStringLiteral("food"));
    ASSERT_EQ(page->shownPoints().size(), 1);
    EXPECT_EQ(page->shownPoints()[0].name(), QStringLiteral("Café"));
    page->openPoint(0);
    EXPECT_EQ(calls().last(), QStringLiteral("push /point/1"));

    // The first page has already loaded, so this affects the second alone. Its points still
    // arrive, yet they must stay hidden.
    chatsFail = true;
    auto failed = make(anna());
    drainEvents();
    EXPECT_FALSE(failed->chatsBlock()->isVisible());
    EXPECT_FALSE(failed->pointsBlock()->isVisible()) << "both lists or neither";
}

TEST_F(UserProfileTest, ReputationTabsAndFailures)
{
    auto page = make(anna(QStringLiteral("5")));
    UserReputationSection* section = page->reputation();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    EXPECT_TRUE(section->tabs()->isVisible());
    EXPECT_EQ(section->tabs()->tabText(0), QStringLiteral("Old Town"));
    EXPECT_EQ(section->chatMeter()->score(), 150);
    EXPECT_EQ(section->globalMeter()->score(), 120);
    EXPECT_EQ(section->chart()->points().size(), 2);

    chatScoreFails = true;
    auto failing = make(anna(QStringLiteral("5")));
    ASSERT_TRUE(waitUntil([&] { return !failing->reputation()->isLoading(); }));
    // The global service still answers 120 here, so a meter at 100 shows that its result was
    // discarded along with the failed chat score.
    EXPECT_EQ(failing->reputation()->globalMeter()->score(), 100) << "the chat score failing hides everything";
    EXPECT_EQ(failing->reputation()->chatMeter()->score(), 100);
    EXPECT_TRUE(failing->reputation()->chart()->points().isEmpty());

    // No chat id is passed, so there is no chat score to show beside the overall one and the tabs
    // stay hidden.
    auto overallOnly = make(anna());
    ASSERT_TRUE(waitUntil([&] { return !overallOnly->reputation()->isLoading(); }));
    EXPECT_FALSE(overallOnly->reputation()->tabs()->isVisible());
}
