#include "domain/entities/chat.h"
#include "core/theme/tokens.h"
#include "domain/entities/chat_actions.h"
#include "presentation/pages/chat_info/chat_info_rules.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

Chat chatOfType(qint64 type)
{
    Chat::Data d;
    d.id = 1;
    d.type = type;
    return Chat(std::move(d));
}

ChatActions actions(const char* role, bool territory = false, bool roles = false, bool banned = false)
{
    ChatActions::Data d;
    d.role = ChatRole::fromWire(QString::fromLatin1(role));
    d.canManageTerritory = territory;
    d.canManageRoles = roles;
    d.canManageBanned = banned;
    return ChatActions(d);
}

}  // namespace

TEST(ChatInfoRules, VisibleSectionsByRoleAndChatType)
{
    struct Row {
        const char* what;
        Chat chat;
        ChatActions actions;
        ChatInfoSections expected;
    };
    auto S = [](bool edit, bool notify, bool leave, bool territory, bool roles, bool bans, bool clear, bool ttl) {
        ChatInfoSections s;
        s.editAction = edit;
        s.notificationsSwitch = notify;
        s.leaveButton = leave;
        s.territory = territory;
        s.roles = roles;
        s.bans = bans;
        s.management = territory || roles || bans;
        s.clearHistory = clear;
        s.messageLifetime = ttl;
        return s;
    };
    const Chat group = chatOfType(0);
    const Chat direct = chatOfType(Chat::kDirectType);
    const std::vector<Row> table{
        {"owner", group, actions("owner", true, true, true), S(true, true, false, true, true, true, true, true)},
        {"owner without rights: no section, so no clear", group, actions("owner"), S(true, true, false, false, false, false, false, true)},
        {"admin", group, actions("admin", false, true, true), S(false, true, true, false, true, true, false, true)},
        {"moderator", group, actions("moderator", false, false, true), S(false, true, true, false, false, true, false, false)},
        {"member", group, actions("member"), S(false, true, true, false, false, false, false, false)},
        {"guest", group, ChatActions::guest(), S(false, false, false, false, false, false, false, false)},
        {"member of a direct chat", direct, actions("member"), S(false, true, true, false, false, false, false, true)},
        {"guest of a direct chat", direct, ChatActions::guest(), S(false, false, false, false, false, false, false, true)},
    };
    for (const Row& row : table)
        EXPECT_EQ(visibleSections(row.chat, row.actions), row.expected) << row.what;
}

TEST(ChatInfoRules, UserTilesTitlesAndSubtitles)
{
    using O = std::optional<QString>;
    const O none;
    struct Row {
        O name, username;
        QString title;
        O subtitle;
    };
    const std::vector<Row> table{
        {O("Bob"), O("bob"), QStringLiteral("Bob"), O("@bob")},
        {O(""), O("bob"), QStringLiteral("@bob"), O("@bob")},
        {none, O("bob"), QStringLiteral("@bob"), none},
        {O("Bob"), none, QStringLiteral("Bob"), none},
        {none, none, QStringLiteral("User"), none},
        {O(""), none, QStringLiteral("User"), none},
    };
    for (const Row& row : table) {
        EXPECT_EQ(userTileTitle(row.name, row.username), row.title);
        EXPECT_EQ(userTileSubtitle(row.name, row.username), row.subtitle) << row.title.toStdString();
    }
}

TEST(ChatInfoRules, ColoursFallBackWhenUnreadable)
{
    const QColor primary(1, 2, 3);
    using O = std::optional<QString>;
    EXPECT_EQ(userAvatarColor(O("#4CAF50"), primary), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(userAvatarColor(O("##4CAF50"), primary), QColor(0x4C, 0xAF, 0x50)) << "every # dropped";
    EXPECT_EQ(userAvatarColor(O("#804CAF50"), primary), QColor(0x4C, 0xAF, 0x50, 0x80));
    for (const O& bad : {O(), O(""), O("teal"), O("#12345"), O("#GG0000")})
        EXPECT_EQ(userAvatarColor(bad, primary), primary) << bad.value_or(QStringLiteral("<absent>")).toStdString();

    EXPECT_EQ(leaderboardAvatarColor(O("#9C27B0")), QColor(0x9C, 0x27, 0xB0));
    for (const O& bad : {O(), O("#80FF0000"), O("blue"), O("#FFF")})
        EXPECT_EQ(leaderboardAvatarColor(bad), AppColors::blueGrey300);

    EXPECT_EQ(infoMapColor(QStringLiteral("#FF9800")), QColor(0xFF, 0x98, 0x00));
    EXPECT_EQ(infoMapColor(QStringLiteral("orange")), AppColors::defaultChat);
}

TEST(ChatInfoRules, MedalsNamesAndLinks)
{
    EXPECT_EQ(placeMark(1), QStringLiteral("🥇"));
    EXPECT_EQ(placeMark(2), QStringLiteral("🥈"));
    EXPECT_EQ(placeMark(3), QStringLiteral("🥉"));
    EXPECT_EQ(placeMark(4), QStringLiteral("4"));
    EXPECT_EQ(placeMark(12), QStringLiteral("12"));
    using O = std::optional<QString>;
    EXPECT_EQ(leaderboardName(O("Alice"), O("alice")), QStringLiteral("Alice"));
    EXPECT_EQ(leaderboardName(O(), O("alice")), QStringLiteral("alice"));
    EXPECT_EQ(leaderboardName(O(), O()), QStringLiteral("—"));

    qputenv("ZELMO_SERVER_URL", "https://zelmo.example");
    EXPECT_EQ(chatLink(QStringLiteral("oldtown")), QStringLiteral("https://zelmo.example/oldtown"));
    EXPECT_EQ(chatLink(QStringLiteral("a/b")), QStringLiteral("https://zelmo.example/a%2Fb"));
    EXPECT_EQ(inviteLink(QStringLiteral("tok_1-X")), QStringLiteral("https://zelmo.example/referral/tok_1-X"));
    EXPECT_EQ(inviteLink(std::nullopt), QString());
    qunsetenv("ZELMO_SERVER_URL");
}
