// The moderation page against the stand-in server: alice owns Old Town (chat 1).
#include "data/repositories/chat_moderation_repository_impl.h"
#include "integration/chat_info/chat_info_fixture.h"
#include "presentation/pages/chat_moderation/chat_moderation_page.h"

#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QSlider>
#include <QTest>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

ChatActions rights(bool block, bool remove, bool deleteMessages)
{
    ChatActions::Data d;
    d.role = ChatRole::owner;
    d.canBlockUsers = block;
    d.canRemoveUsers = remove;
    d.canDeleteMessages = deleteMessages;
    return ChatActions(d);
}

class ModerationPageTest : public test::ChatInfoPagesTest {
protected:
    ChatModerationPage* open(ChatActions actions, std::optional<QString> target = std::nullopt)
    {
        auto* page =
            show(new ChatModerationPage(PageContext{recorder()}, {std::make_shared<ChatModerationRepositoryImpl>(api)},
                                        QStringLiteral("1"), {std::move(actions), std::move(target)}),
                 400, 800);
        server.clearRequests();
        return page;
    }
    // Presses the open dialog's confirming button.
    void confirm()
    {
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
        overlay->topContent()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    }
    QString lastTarget() const
    {
        return server.requests().last().method + QLatin1Char(' ') + server.requests().last().rawPath;
    }
};

}  // namespace

TEST(ModerationRules, UsernamesKeepExactlyOneLeadingAtAndTilesFollowRights)
{
    // The field's fixed prefix is the one "@": its text carries none.
    EXPECT_EQ(moderationFieldText(QStringLiteral("bob")), QStringLiteral("bob"));
    EXPECT_EQ(moderationFieldText(QStringLiteral("@bob")), QStringLiteral("bob"));
    EXPECT_EQ(moderationFieldText(QStringLiteral("@@bob")), QStringLiteral("bob"));
    EXPECT_EQ(moderationTiles(ChatActions::guest()), ModerationTiles{});
    EXPECT_EQ(moderationTiles(rights(true, false, false)), (ModerationTiles{true, false, false}));
    EXPECT_EQ(moderationTiles(rights(false, true, true)), (ModerationTiles{false, true, true}));
}

TEST_F(ModerationPageTest, GuestSeesNoTilesAndATargetGetsOneAt)
{
    ChatModerationPage* page = open(ChatActions::guest(), QStringLiteral("bob"));
    EXPECT_EQ(page->field()->text(), QStringLiteral("bob"));
    auto* prefix = page->findChild<QLabel*>(QStringLiteral("moderationUsernamePrefix"));
    ASSERT_TRUE(prefix && prefix->isVisible());
    EXPECT_EQ(prefix->text(), QStringLiteral("@"));
    for (const char* tile : {"tempBlockTile", "deleteMessagesTile", "permanentBlockTile"})
        EXPECT_FALSE(page->tile(tile)->isVisible()) << tile;
    page->field()->clear();
    QTest::keyClicks(page->field(), QStringLiteral("@@carol"));
    EXPECT_EQ(page->field()->text(), QStringLiteral("carol"));
    save(QStringLiteral("moderation_guest_400"));
}

TEST_F(ModerationPageTest, TemporaryBlockSendsTheHoursAndNoBlankReason)
{
    ChatModerationPage* page = open(rights(true, true, true));
    save(QStringLiteral("moderation_owner_400"));
    AppTheme::apply(*qApp, AppTheme::dark());
    root->resize(800, 800);
    save(QStringLiteral("moderation_owner_dark_800"));
    AppTheme::apply(*qApp, AppTheme::light());
    root->resize(400, 800);
    // An empty field is reported after the dialog's Block.
    page->tile("tempBlockTile")->click();
    confirm();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackBarText() == QStringLiteral("Enter @username"); }));
    EXPECT_TRUE(server.requests().isEmpty());
    overlay->clearSnackBars();

    page->field()->setText(QStringLiteral("@dave"));
    page->tile("tempBlockTile")->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    overlay->topContent()->findChild<QSlider*>(QStringLiteral("hoursSlider"))->setValue(5);
    overlay->topContent()->findChild<QLineEdit*>(QStringLiteral("reasonField"))->setText(QStringLiteral("   "));
    confirm();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackBarText() == QStringLiteral("User blocked for 5 h."); }));
    EXPECT_EQ(lastTarget(), QStringLiteral("POST /api/chats/1/members/4/ban"));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"is_permanent":false,"duration_hours":5})"));
    EXPECT_FALSE(page->isBusy());
}

TEST_F(ModerationPageTest, PermanentBlockEmptyAndUnknownUsers)
{
    ChatModerationPage* page = open(rights(true, true, true));
    // Deleting with an empty field is refused before any dialog.
    page->tile("deleteMessagesTile")->click();
    drainEvents();
    EXPECT_EQ(overlay->modalCount(), 0);
    EXPECT_EQ(overlay->currentSnackBarText(), QStringLiteral("Enter @username"));
    overlay->clearSnackBars();

    // A typed name reaches the path percent-encoded; unknown users are reported as such.
    page->field()->setText(QStringLiteral("@no/body"));
    page->tile("permanentBlockTile")->click();
    confirm();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackBarText() == QStringLiteral("User not found"); }));
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/routing/user/no%2Fbody"));
    overlay->clearSnackBars();

    page->field()->setText(QStringLiteral("dave"));
    page->tile("permanentBlockTile")->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    overlay->topContent()->findChild<QLineEdit*>(QStringLiteral("reasonField"))->setText(QStringLiteral(" spam "));
    confirm();
    ASSERT_TRUE(
        waitUntil([&] { return overlay->currentSnackBarText() == QStringLiteral("User blocked permanently"); }));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"is_permanent":true,"reason":"spam"})"));
}

TEST_F(ModerationPageTest, DeletingAllMessagesClosesThePageWithTrue)
{
    ChatModerationPage* page = open(rights(true, true, true), QStringLiteral("dave"));
    page->tile("deleteMessagesTile")->click();
    confirm();
    ASSERT_TRUE(waitUntil([&] { return !calls().empty(); }));
    EXPECT_EQ(lastTarget(), QStringLiteral("DELETE /api/chats/1/members/4/messages"));
    EXPECT_EQ(calls()[0].kind, QStringLiteral("close"));
    EXPECT_TRUE(std::any_cast<bool>(calls()[0].extra));
    drainEvents();
    EXPECT_EQ(overlay->modalCount(), 0);
    EXPECT_TRUE(page->isBusy()) << "the page is on its way out";
}
