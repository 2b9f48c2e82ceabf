// Invitation, direct-chat start and leaderboard pages against the stand-in server.
#include "core/navigation/route_arguments.h"
#include "data/repositories/chat_actions_repository_impl.h"
#include "integration/chat_info/chat_info_fixture.h"
#include "presentation/pages/chat_info/chat_leaderboard_page.h"
#include "presentation/pages/chat_info/invite_page.h"
#include "presentation/pages/chat_info/person_rows.h"
#include "presentation/pages/chat_info/start_direct_chat_page.h"
#include "support/fake_scheduler.h"
#include "support/model_testers.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVariantMap>

using namespace zelmo;
using zelmo::test::NavCall;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

class SmallPagesTest : public test::ChatInfoPagesTest {
protected:
    void shoot(const QString& name)
    {
        save(name + QStringLiteral("_light_400"));
        AppTheme::apply(*qApp, AppTheme::dark());
        root->resize(800, 900);
        save(name + QStringLiteral("_dark_800"));
        AppTheme::apply(*qApp, AppTheme::light());
    }
};

}  // namespace

TEST_F(SmallPagesTest, InvitePageAsksForALinkOnlyWhenToldAndCopiesTheSameLinkTwoWays)
{
    server.clearRequests();
    auto* page = show(new InvitePage(PageContext{recorder()}, {std::make_shared<ChatActionsRepositoryImpl>(api)},
                                     {QStringLiteral("1"), QStringLiteral("Old Town")}),
                      400, 1100);
    drainEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/chats/1/referral-invite")), 0);
    EXPECT_TRUE(page->createButton()->isVisible());
    EXPECT_FALSE(page->shareButton()->isVisible());
    save(QStringLiteral("invite_before_light_400"));

    server.respondOnce(QStringLiteral("/api/chats/1/referral-invite"), 403, R"({"error":"Access denied"})");
    page->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->error().has_value(); }));
    EXPECT_FALSE(page->token());
    EXPECT_TRUE(page->createButton()->isEnabled()) << "pressing again retries";

    page->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->token().has_value(); }));
    EXPECT_FALSE(page->error());
    EXPECT_EQ(page->link(), server.origin() + QStringLiteral("/referral/") + *page->token());
    page->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), page->link());
    QApplication::clipboard()->clear();
    page->shareButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), page->link());
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Link copied"));
    EXPECT_EQ(overlay->currentSnackBarOptions()->duration, std::chrono::milliseconds(4000));

    const QString first = *page->token();
    page->createNewButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->token() && *page->token() != first; })) << "a new link replaces the old";
    overlay->clearSnackBars();
    shoot(QStringLiteral("invite_link"));
}

TEST_F(SmallPagesTest, DirectChatSearchWaitsForAPauseAndOpensTheChosenUsersChat)
{
    StartDirectChatPage::Dependencies d;
    d.search = StartDirectChatPage::Dependencies::over(std::make_shared<ChatActionsRepositoryImpl>(api)).search;
    d.startChat = [api = api](qint64 id) { return api->startDirectChat(id); };
    auto timers = std::make_shared<test::FakeScheduler>();
    auto* page =
        show(new StartDirectChatPage(PageContext{.navigator = recorder(), .scheduler = timers}, std::move(d)), 400);
    const auto modelTesters = test::testModelsUnder(page);
    EXPECT_EQ(page->emptyText(), QStringLiteral("Type at least 2 characters"));
    save(QStringLiteral("direct_empty_light_400"));
    server.clearRequests();

    QTest::keyClicks(page->field(), QStringLiteral("b"));
    ASSERT_TRUE(timers->fire());
    drainEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/search")), 0)
        << "one character asks nothing";
    QTest::keyClicks(page->field(), QStringLiteral("ob"));
    EXPECT_EQ(timers->pendingCount(), 1) << "each key restarts the pause";
    ASSERT_TRUE(timers->fire());
    ASSERT_TRUE(waitUntil([&] { return !page->controller()->results().isEmpty(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/users/search")), 1) << "one request per pause";
    const PersonRow& bob = page->list()->personModel()->rowAt(0);
    EXPECT_EQ(bob.title, QStringLiteral("Bob"));
    EXPECT_EQ(bob.subtitle, std::optional<QString>(QStringLiteral("@bob")));
    EXPECT_EQ(bob.avatarColor, QColor(0x4C, 0xAF, 0x50));
    shoot(QStringLiteral("direct_results"));

    page->field()->setFocus();
    QTest::keyClicks(page->field(), QStringLiteral("zz"));
    ASSERT_TRUE(timers->fire());
    ASSERT_TRUE(waitUntil([&] { return page->controller()->results().isEmpty() && !page->controller()->isLoading(); }));
    EXPECT_EQ(page->emptyText(), QStringLiteral("No users found"));

    page->field()->setText(QStringLiteral("bob"));
    QTest::keyClick(page->field(), Qt::Key_Return);  // Enter searches at once
    ASSERT_TRUE(waitUntil([&] { return !page->controller()->results().isEmpty(); }));
    // By keyboard: Tab reaches the list with its first row chosen, Enter opens it.
    page->field()->setFocus();
    QTest::keyClick(page->field(), Qt::Key_Tab);
    ASSERT_TRUE(page->list()->hasFocus());
    EXPECT_EQ(page->list()->currentIndex().row(), 0);
    QTest::keyClick(page->list(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !calls().empty(); }));
    EXPECT_EQ(calls()[0].kind + QLatin1Char(' ') + calls()[0].target, QStringLiteral("go /chats/3"))
        << "alice and bob already share direct chat 3, which has no username";
}

TEST_F(SmallPagesTest, LeaderboardShowsMedalsAndOpensProfilesOfUsersWithAUsername)
{
    ChatLeaderboardPage::Dependencies d;
    d.load = ChatLeaderboardPage::Dependencies::over(std::make_shared<ChatActionsRepositoryImpl>(api));
    server.respondOnce(QStringLiteral("/api/chats/1/leaderboard"), 500, R"({"error":"busy"})");
    auto* page = show(new ChatLeaderboardPage(PageContext{recorder()}, std::move(d), QStringLiteral("1")), 400);
    ASSERT_TRUE(waitUntil([&] { return page->bodyMode() == QLatin1String("error"); }));
    page->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->bodyMode() == QLatin1String("list"); }));
    const auto& rows = page->list()->personModel()->rows();
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[0].placeMark, QStringLiteral("🥇"));
    EXPECT_TRUE(rows[0].titleAccent);
    shoot(QStringLiteral("leaderboard"));

    wide = true;
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {},
                      page->list()->visualRect(page->list()->model()->index(0, 0)).center());
    ASSERT_EQ(calls().size(), 1u);
    const LeaderboardEntry& first = page->entries()->at(0);
    EXPECT_EQ(calls()[0].target, QStringLiteral("UserProfilePage /users/") + *first.username);
    const std::vector<NavCall> opened = calls();
    const auto* user = std::any_cast<UserProfileArguments>(&opened[0].extra);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, std::optional<qint64>(*first.userId));
    EXPECT_EQ(user->name, first.name);
}
