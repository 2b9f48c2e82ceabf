// The roles and bans pages against the stand-in server: alice owns Old Town (chat 1; bob is a
// member, carol a moderator) and bob owns Riverside (chat 2, where dave is blocked).
#include "core/json/json.h"
#include "core/theme/app_theme.h"
#include "core/time/clock.h"
#include "data/repositories/chat_moderation_repository_impl.h"
#include "integration/chat_info/chat_info_fixture.h"
#include "presentation/pages/chat_roles/chat_bans_page.h"
#include "presentation/pages/chat_roles/chat_roles_page.h"
#include "presentation/pages/chat_roles/member_list_parts.h"
#include "presentation/pages/chat_roles/role_list.h"
#include "presentation/widgets/toggle_switch.h"
#include "support/model_testers.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

ChatMember memberWithRole(const QString& role)
{
    ChatMember::Data d;
    d.userId = 7;
    d.role = ChatRole::fromWire(role);
    return ChatMember(d);
}

class RolesBansTest : public test::ChatInfoPagesTest {
protected:
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;
    template <typename Page>
    Page* open(const QString& chatId, int width = 400)
    {
        auto* page =
            show(new Page(PageContext{nav}, {std::make_shared<ChatModerationRepositoryImpl>(api)}, chatId), width, 800);
        modelTesters = test::testModelsUnder(page);
        EXPECT_TRUE(waitUntil([&] { return !page->body()->isLoading(); }));
        return page;
    }
    QString lastTarget() const
    {
        return server.requests().last().method + QLatin1Char(' ') + server.requests().last().rawPath;
    }
    MemberEditSheet* openSheet(ChatRolesPage* page, int row)
    {
        page->openRow(row);
        if (!waitUntil([&] { return overlay->modalCount() == 1; }))
            return nullptr;
        return overlay->topContent()->findChild<MemberEditSheet*>()
                   ? overlay->topContent()->findChild<MemberEditSheet*>()
                   : qobject_cast<MemberEditSheet*>(overlay->topContent());
    }
    // Light at 400, 800 and 1280 px, dark at 800 and 400, then Russian and Arabic.
    void saveAllLooks(const QString& name)
    {
        for (int width : {400, 800, 1280}) {
            root->resize(width, 800);
            save(name + QStringLiteral("_light_") + QString::number(width));
        }
        AppTheme::apply(*qApp, AppTheme::dark());
        save(name + QStringLiteral("_dark_800"));
        root->resize(400, 800);
        save(name + QStringLiteral("_dark_400"));
        AppTheme::apply(*qApp, AppTheme::light());
        for (const char* code : {"ru", "ar"}) {
            awaitTask(LocaleService::instance().setLocale(QString::fromLatin1(code)));
            save(name + QStringLiteral("_") + QString::fromLatin1(code) + QStringLiteral("_400"));
        }
        awaitTask(LocaleService::instance().setLocale(QStringLiteral("en")));
    }
};

}  // namespace

TEST(RoleRules, LabelsColoursAndTheSheetsFirstRole)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleId(QStringLiteral("en")));
    struct Case {
        const char* role;
        const char* label;
        QRgb colour;
        const char* sheetRole;
    };
    const Case cases[] = {
        {"owner", "Owner", 0x9C27B0, ""},
        {"admin", "Administrator", 0x2196F3, "admin"},
        {"moderator", "Moderator", 0x009688, "moderator"},
        {"member", "Member", 0x4CAF50, "member"},
        {"local", "Local", 0x4CAF50, "local"},
        {"viewer", "Viewer", 0x9E9E9E, "viewer"},
        {"banned", "Banned", 0xF44336, ""},
        {"curator", "curator", 0x4CAF50, ""},
    };
    for (const Case& c : cases) {
        const ChatRole role = ChatRole::fromWire(QString::fromLatin1(c.role));
        EXPECT_EQ(role.wireName(), QString::fromLatin1(c.role)) << "read and written back as it came";
        EXPECT_EQ(roleLabel(l10n, role), QString::fromLatin1(c.label)) << c.role;
        EXPECT_EQ(roleColor(role).rgb() & 0xFFFFFF, c.colour) << c.role;
        const std::optional<ChatRole> start = sheetStartRole(role);
        EXPECT_EQ(start ? start->wireName() : QString(), QString::fromLatin1(c.sheetRole)) << c.role;
    }
    // The role goes out only when the sheet changed it.
    struct Sent {
        const char* memberRole;
        std::optional<QString> chosen;
        std::optional<QString> sent;
    };
    const Sent sent[] = {
        {"moderator", QStringLiteral("moderator"), std::nullopt},
        {"moderator", QStringLiteral("admin"), QStringLiteral("admin")},
        {"banned", std::nullopt, std::nullopt},
        {"banned", QStringLiteral("member"), QStringLiteral("member")},
        {"curator", std::nullopt, std::nullopt},
    };
    const auto wire = [](const std::optional<QString>& text) {
        return text ? std::optional<ChatRole>(ChatRole::fromWire(*text)) : std::nullopt;
    };
    for (const Sent& c : sent)
        EXPECT_EQ(roleToSend(ChatRole::fromWire(QString::fromLatin1(c.memberRole)), wire(c.chosen)), wire(c.sent))
            << c.memberRole;
    EXPECT_EQ(assignableRoles(), (QList<ChatRole>{ChatRole::viewer, ChatRole::member, ChatRole::local,
                                                  ChatRole::moderator, ChatRole::admin}));
    EXPECT_EQ(memberDisplayName(memberWithRole(QStringLiteral("member"))), QStringLiteral("User 7"));
    EXPECT_EQ(avatarLetter(QStringLiteral("éva")), QStringLiteral("É"));
    EXPECT_EQ(avatarLetter(QString()), QStringLiteral("?"));
    EXPECT_EQ(avatarLetter(QStringLiteral("👍🏽 fan")), QStringLiteral("👍🏽"))
        << "an emoji with its skin tone stays whole";
}

TEST(BanRules, RowTextsInLocalTime)
{
    // Tests run in Europe/Berlin; the clock is fixed to show the rows do not depend on it.
    ScopedFixedClock clock(DateTime::utc(2026, 12, 14, 6, 0));
    const AppLocalizations l10n = AppLocalizations::load(LocaleId(QStringLiteral("en")));
    const Json permanent = Json::parse(R"({"user_id":4,"banned_user":{"name":"Dave","username":"dave"},
        "banned_by_user":{"name":"Bob"},"is_permanent":true,"reason":"spam","created_at":"2026-03-01T10:00:00.000Z"})");
    BanRowTexts row = banRowTexts(l10n, ChatBan::fromJson(permanent));
    EXPECT_EQ(row.userId, 4);
    EXPECT_EQ(row.displayName, QStringLiteral("Dave"));
    EXPECT_EQ(row.status, BanRowTexts::Status::permanent);
    EXPECT_EQ(row.statusLine, QStringLiteral("Permanent Block"));
    EXPECT_EQ(row.reasonLine, QStringLiteral("Reason: spam"));
    EXPECT_EQ(row.byLine, QStringLiteral("By: Bob · 01.03.2026 11:00"));

    // Summer time moves the day; the end is local time as well, like the creation beside it.
    const Json until = Json::parse(R"({"user_id":5,"banned_user":{"username":"eve"},"banned_by_user":{"username":"bob"},
        "is_permanent":false,"expires_at":"2026-07-02T01:00:00Z","reason":null,"created_at":"2026-07-01T22:30:00Z"})");
    row = banRowTexts(l10n, ChatBan::fromJson(until));
    EXPECT_EQ(row.displayName, QStringLiteral("eve"));
    EXPECT_EQ(row.status, BanRowTexts::Status::until);
    EXPECT_EQ(row.statusLine, QStringLiteral("Until: \u206802.07.2026 03:00\u2069"));
    EXPECT_EQ(row.reasonLine, QString());
    EXPECT_EQ(row.byLine, QStringLiteral("By: bob · 02.07.2026 00:30"));

    // Nothing known: a temporary block of "User 0"; an unreadable time gives no time part.
    row = banRowTexts(l10n, ChatBan::fromJson(Json::object()));
    EXPECT_EQ(row.displayName, QStringLiteral("User 0"));
    EXPECT_EQ(row.statusLine, QStringLiteral("Temporary block"));
    EXPECT_EQ(row.byLine, QString());
    row = banRowTexts(l10n, ChatBan::fromJson(Json::parse(
                                R"({"user_id":9,"created_at":"yesterday","banned_by_user":{"name":"Ann"}})")));
    EXPECT_EQ(row.displayName, QStringLiteral("User 9"));
    EXPECT_EQ(row.byLine, QStringLiteral("By: Ann"));
    row = banRowTexts(l10n, ChatBan::fromJson(Json::parse(R"({"created_at":"2026-01-05T08:07:00"})")));
    EXPECT_EQ(row.byLine, QStringLiteral("05.01.2026 08:07"));
    // An end that does not read as a time is shown as it came.
    row = banRowTexts(l10n, ChatBan::fromJson(Json::parse(R"({"is_permanent":false,"expires_at":"soon"})")));
    EXPECT_EQ(row.statusLine, QStringLiteral("Until: \u2068soon\u2069"));
}

TEST(BanRules, RequestFromTheDialog)
{
    // Temporary keeps the hours (24 unless moved), permanent sends none, a blank reason is left out.
    EXPECT_EQ(banRequest(QStringLiteral("  dave "), QStringLiteral("  "), false, 24),
              (BanRequest{QStringLiteral("dave"), false, std::nullopt, 24}));
    EXPECT_EQ(banRequest(QStringLiteral("@dave"), QStringLiteral(" spam "), true, 24),
              (BanRequest{QStringLiteral("@dave"), true, QStringLiteral("spam"), std::nullopt}));
    EXPECT_EQ(banRequest(QStringLiteral("   "), QStringLiteral("spam"), false, 5), std::nullopt);
}

TEST_F(RolesBansTest, RolesListOwnerRowIsInertAndASavedChangeReloads)
{
    ChatRolesPage* page = open<ChatRolesPage>(QStringLiteral("1"));
    ASSERT_EQ(page->list()->model()->rowCount(), 3);
    saveAllLooks(QStringLiteral("roles"));

    // The owner's row opens nothing.
    page->openRow(0);
    drainEvents();
    EXPECT_EQ(overlay->modalCount(), 0);

    // Carol, a moderator: the sheet starts on her role and always sends all eight keys.
    MemberEditSheet* sheet = openSheet(page, 2);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->role(), ChatRole::moderator);
    EXPECT_TRUE(sheet->roleSegment(ChatRole::moderator)->isChecked());
    saveAllLooks(QStringLiteral("member_sheet"));
    sheet->roleSegment(ChatRole::admin)->click();
    EXPECT_EQ(sheet->role(), ChatRole::admin);
    const bool couldPin = sheet->permissionSwitch(1)->isChecked();
    sheet->permissionSwitch(1)->click();  // pin messages
    server.clearRequests();
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty() && server.requests().last().method == "GET"; }));
    const auto put = server.requests().first();
    EXPECT_EQ(put.method + QLatin1Char(' ') + put.rawPath, QStringLiteral("PUT /api/chats/1/members/3"));
    const Json body = Json::parse(put.body.toStdString());
    EXPECT_EQ(body.size(), 8u);
    EXPECT_EQ(body["role"], "admin");
    EXPECT_EQ(body["can_pin_messages"], !couldPin);
    ASSERT_TRUE(waitUntil([&] { return !page->body()->isLoading(); }));

    // A permission alone: the role key goes out empty and the member keeps theirs.
    int bobRow = -1;
    for (int row = 0; row < page->list()->model()->rowCount(); ++row)
        if (page->list()->model()->index(row, 0).data().toString() == QStringLiteral("Bob"))
            bobRow = row;
    ASSERT_GE(bobRow, 0);
    sheet = openSheet(page, bobRow);
    ASSERT_NE(sheet, nullptr);
    sheet->permissionSwitch(1)->click();
    server.clearRequests();
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 0; }));
    const Json unchanged = Json::parse(server.requests().first().body.toStdString());
    EXPECT_EQ(unchanged.size(), 8u);
    EXPECT_TRUE(unchanged["role"].is_null());
    const QList<ChatMember> members = awaitTask(api->getChatMembers(QStringLiteral("1")));
    for (const ChatMember& m : members)
        if (m.userId() == 2) {
            EXPECT_EQ(m.role(), ChatRole::member);
        }
}

TEST_F(RolesBansTest, AFailedSaveKeepsTheSheetOpenWithItsError)
{
    signIn(2);  // bob is a plain member of Old Town: the server refuses his changes
    ChatRolesPage* page = open<ChatRolesPage>(QStringLiteral("1"));
    MemberEditSheet* sheet = openSheet(page, 2);
    ASSERT_NE(sheet, nullptr);
    sheet->roleSegment(ChatRole::viewer)->click();
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackBarText().startsWith(QStringLiteral("Error: ")); }));
    EXPECT_EQ(overlay->modalCount(), 1);
    EXPECT_EQ(sheet->role(), ChatRole::viewer);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_FALSE(sheet->isSaving());
}

TEST_F(RolesBansTest, ListFailureOffersRetry)
{
    ChatBansPage* page = open<ChatBansPage>(QStringLiteral("999"));
    EXPECT_FALSE(page->body()->errorText().isEmpty());
    save(QStringLiteral("bans_error_400"));
}

TEST_F(RolesBansTest, BlockForTwoHoursThenUnblock)
{
    ChatBansPage* page = open<ChatBansPage>(QStringLiteral("1"));
    EXPECT_EQ(page->list()->model()->rowCount(), 0);
    saveAllLooks(QStringLiteral("bans_empty"));

    // A blank username keeps the dialog open and asks nothing.
    server.clearRequests();
    page->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    QWidget* dialog = overlay->topContent();
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
    EXPECT_EQ(dialog->findChild<QSlider*>(QStringLiteral("hoursSlider"))->value(), 24);
    save(QStringLiteral("ban_dialog_light_400"));
    confirm->click();
    drainEvents();
    EXPECT_EQ(overlay->modalCount(), 1);
    EXPECT_TRUE(server.requests().isEmpty());

    // One "@" is dropped by the client; a blank reason is left out.
    dialog->findChild<QLineEdit*>(QStringLiteral("banUsernameField"))->setText(QStringLiteral("@dave"));
    dialog->findChild<QSlider*>(QStringLiteral("hoursSlider"))->setValue(2);
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 1; }));
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_EQ(server.requests().at(0).method + QLatin1Char(' ') + server.requests().at(0).rawPath,
              QStringLiteral("GET /api/routing/user/dave"));
    EXPECT_EQ(server.requests().at(1).body, QByteArray(R"({"is_permanent":false,"duration_hours":2})"));
    saveAllLooks(QStringLiteral("bans_list"));

    // An unknown user is reported and nothing is blocked.
    server.clearRequests();
    page->addButton()->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    dialog = overlay->topContent();
    dialog->findChild<QLineEdit*>(QStringLiteral("banUsernameField"))->setText(QStringLiteral("@@nobody"));
    dialog->findChild<ToggleSwitch*>(QStringLiteral("permanentSwitch"))->click();
    dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackBarText().startsWith(QStringLiteral("Error: ")); }));
    EXPECT_EQ(lastTarget(), QStringLiteral("GET /api/routing/user/%40nobody"));
    overlay->clearSnackBars();

    // Unblock asks first; cancelling changes nothing, confirming lifts the block.
    server.clearRequests();
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->unblockRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    OverlayHost::close(overlay->topContent());  // cancel
    drainEvents();
    EXPECT_TRUE(server.requests().isEmpty());
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->unblockRect(0).center());
    ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
    overlay->topContent()->findChild<QPushButton*>(QStringLiteral("confirmButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return overlay->currentSnackBarText() == QStringLiteral("Block removed"); }));
    EXPECT_EQ(server.requests().first().method + QLatin1Char(' ') + server.requests().first().rawPath,
              QStringLiteral("DELETE /api/chats/1/members/4/ban"));
    ASSERT_TRUE(waitUntil([&] { return page->list()->model()->rowCount() == 0 && !page->body()->isLoading(); }));
}

TEST_F(RolesBansTest, SeededPermanentBlockRow)
{
    signIn(2);  // bob owns Riverside
    ChatBansPage* page = open<ChatBansPage>(QStringLiteral("2"));
    ASSERT_EQ(page->list()->model()->rowCount(), 1);
    save(QStringLiteral("bans_permanent_400"));
}

TEST_F(RolesBansTest, ABlockedMemberIsListedAsBanned)
{
    signIn(2);  // bob owns Riverside, where dave, a member, is blocked
    ChatRolesPage* page = open<ChatRolesPage>(QStringLiteral("2"));
    auto* model = dynamic_cast<RoleListModel*>(page->list()->model());
    ASSERT_NE(model, nullptr);
    QString dave;
    for (const ChatMember& m : model->members)
        if (m.userId() == 4)
            dave = roleLabel(AppLocalizations::current(), m.role());
    EXPECT_EQ(dave, QStringLiteral("Banned"));
}
