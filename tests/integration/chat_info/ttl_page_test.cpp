// The message-lifetime page against the stand-in server.
#include "integration/chat_info/chat_info_fixture.h"
#include "presentation/pages/chat_moderation/chat_ttl_settings_page.h"

#include <QPushButton>
#include <QRadioButton>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

class TtlPageTest : public test::ChatInfoPagesTest {
protected:
    ChatTtlSettingsPage* open(qint64 current)
    {
        auto client = api;
        ChatTtlSettingsPage::SaveTtl save = [client](qint64 chatId, qint64 days) {
            return client->updateChatTTL(chatId, days);
        };
        return show(new ChatTtlSettingsPage(PageContext{recorder()}, {save}, 1, current), 400, 700);
    }
    void choose(ChatTtlSettingsPage* page, qint64 days)
    {
        page->findChild<QRadioButton*>(QStringLiteral("ttlOption%1").arg(days))->click();
    }
};

}  // namespace

TEST(TtlRules, SaveOnlyForAChangedChoiceWhileNotSaving)
{
    EXPECT_EQ(ttlOptionDays(), (QList<qint64>{1, 7, 30, 90, 0}));
    EXPECT_FALSE(ttlSaveEnabled(30, 30, false));
    EXPECT_TRUE(ttlSaveEnabled(7, 30, false));
    EXPECT_FALSE(ttlSaveEnabled(7, 30, true));
    EXPECT_TRUE(ttlSaveEnabled(0, 1, false));
}

TEST_F(TtlPageTest, SavesTheChangedChoiceAndClosesWithIt)
{
    ChatTtlSettingsPage* page = open(0);
    EXPECT_FALSE(page->saveButton()->isEnabled());
    choose(page, 7);
    EXPECT_TRUE(page->saveButton()->isEnabled());
    choose(page, 0);
    EXPECT_FALSE(page->saveButton()->isEnabled()) << "back to the present lifetime";
    choose(page, 7);
    save(QStringLiteral("ttl_light_400"));

    server.respondOnce(QStringLiteral("/api/chats/1/ttl"), 403, R"({"error":"Access denied"})");
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->error().has_value(); }));
    EXPECT_FALSE(page->isSaving());
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_TRUE(calls().empty()) << "the page stays";
    save(QStringLiteral("ttl_error_light_400"));

    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !calls().empty(); }));
    EXPECT_EQ(calls()[0].kind, QStringLiteral("close"));
    EXPECT_EQ(std::any_cast<qint64>(calls()[0].extra), 7);
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"days":7})"));
}

TEST_F(TtlPageTest, ZeroDaysIsSentAndReturned)
{
    ChatTtlSettingsPage* page = open(7);
    choose(page, 0);
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !calls().empty(); }));
    EXPECT_EQ(server.requests().last().method + QLatin1Char(' ') + server.requests().last().path,
              QStringLiteral("PATCH /api/chats/1/ttl"));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"days":0})"));
    EXPECT_EQ(std::any_cast<qint64>(calls()[0].extra), 0);
    AppTheme::apply(*qApp, AppTheme::dark());
    save(QStringLiteral("ttl_dark_400"));
}
