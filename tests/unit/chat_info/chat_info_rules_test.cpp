/*
 * Checks the rules that decide what the chat info page shows, and then how a person row is
 * painted. The rule tests are mostly tables: small helpers build a chat or a set of rights, a
 * function is called, and its result is compared with the row's expectation. The link test also
 * depends on an environment variable, which it sets before the calls and removes afterwards. The
 * last test renders a real list view and compares the height of its text with the same text drawn
 * without limits.
 */
#include "domain/entities/chat.h"
#include "core/theme/tokens.h"
#include "domain/entities/chat_actions.h"
#include "core/utils/text_direction.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/pages/chat_info/person_rows.h"

#include <QPainter>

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

// Rights default to false, so a table row spells out just the ones it grants. The role goes
// through `fromWire`, so it is written as its wire name.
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
    // Builds an expectation from eight positional flags, in the order edit, notify, leave,
    // territory, roles, bans, clear, lifetime.
    auto S = [](bool edit, bool notify, bool leave, bool territory, bool roles, bool bans, bool clear, bool ttl) {
        ChatInfoSections s;
        s.editAction = edit;
        s.notificationsSwitch = notify;
        s.leaveButton = leave;
        s.territory = territory;
        s.roles = roles;
        s.bans = bans;
        // Derived rather than listed: the admin row has roles and bans but no territory, and still
        // expects the management block.
        s.management = territory || roles || bans;
        s.clearHistory = clear;
        s.messageLifetime = ttl;
        return s;
    };
    const Chat group = chatOfType(0);
    const Chat direct = chatOfType(Chat::kDirectType);
    // Editing is for the owner, and leaving is for everyone but the owner and guests. Clearing
    // needs an owner with at least one management section: the admin has two and still may not.
    // The lifetime setting goes to owners and admins, and to anyone in a direct chat.
    const std::vector<Row> table{
        {"owner", group, actions("owner", true, true, true), S(true, true, false, true, true, true, true, true)},
        {"owner without rights: no section, so no clear", group, actions("owner"),
         S(true, true, false, false, false, false, false, true)},
        {"admin", group, actions("admin", false, true, true), S(false, true, true, false, true, true, false, true)},
        {"moderator", group, actions("moderator", false, false, true),
         S(false, true, true, false, false, true, false, false)},
        {"member", group, actions("member"), S(false, true, true, false, false, false, false, false)},
        {"guest", group, ChatActions::guest(), S(false, false, false, false, false, false, false, false)},
        {"member of a direct chat", direct, actions("member"), S(false, true, true, false, false, false, false, true)},
        {"guest of a direct chat", direct, ChatActions::guest(),
         S(false, false, false, false, false, false, false, true)},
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
    // The title skips an empty name, but the subtitle asks only whether a name is present. So an
    // empty name with "bob" gives "@bob" twice, while an absent name gives "@bob" as the title and
    // no subtitle.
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
    // No readable colour below equals this one, so getting it back proves that the fallback was
    // taken.
    const QColor primary(1, 2, 3);
    using O = std::optional<QString>;
    EXPECT_EQ(userAvatarColor(O("#4CAF50"), primary), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(userAvatarColor(O("##4CAF50"), primary), QColor(0x4C, 0xAF, 0x50)) << "every # dropped";
    // Eight digits carry the alpha first: 80 is the alpha and 4CAF50 the colour, while `QColor`
    // takes the alpha last.
    EXPECT_EQ(userAvatarColor(O("#804CAF50"), primary), QColor(0x4C, 0xAF, 0x50, 0x80));
    for (const O& bad : {O(), O(""), O("teal"), O("#12345"), O("#GG0000")})
        EXPECT_EQ(userAvatarColor(bad, primary), primary) << bad.value_or(QStringLiteral("<absent>")).toStdString();

    EXPECT_EQ(leaderboardAvatarColor(O("#9C27B0")), QColor(0x9C, 0x27, 0xB0));
    // Stricter than the user avatar: eight digits are refused here, and the fallback is a fixed
    // colour instead of one passed in.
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
    // The bare username is shown, without the "@" that a user tile puts before it.
    EXPECT_EQ(leaderboardName(O(), O("alice")), QStringLiteral("alice"));
    EXPECT_EQ(leaderboardName(O(), O()), QStringLiteral("—"));

    qputenv("ZELMO_SERVER_URL", "https://zelmo.example");
    EXPECT_EQ(chatLink(QStringLiteral("oldtown")), QStringLiteral("https://zelmo.example/oldtown"));
    // The slash is escaped, so the name stays a single path segment.
    EXPECT_EQ(chatLink(QStringLiteral("a/b")), QStringLiteral("https://zelmo.example/a%2Fb"));
    EXPECT_EQ(inviteLink(QStringLiteral("tok_1-X")), QStringLiteral("https://zelmo.example/referral/tok_1-X"));
    EXPECT_EQ(inviteLink(std::nullopt), QString());
    // Removed again so that later tests in the same process do not see this address. The checks
    // above are `EXPECT`s, so a failed one still reaches this line.
    qunsetenv("ZELMO_SERVER_URL");
}

namespace {

// The lowest and highest inked rows of the image between columns `from` and `to`.
std::pair<int, int> inkRows(const QImage& image, int from, int to)
{
    // The pixel at the top of column `from` is taken as the background, so it must be free of ink.
    // Column `to` is excluded, and an image without ink gives {-1, -1}.
    const QRgb blank = image.pixel(from, 0);
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x)
            if (image.pixel(x, y) != blank) {
                if (top < 0)
                    top = y;
                // Overwritten by every inked row, so it ends as the lowest one. The break leaves
                // only the scan across columns.
                bottom = y;
                break;
            }
    return {top, bottom};
}

}  // namespace

// A row's name and "@user_name" are drawn whole: the underscore, which in the face a right-to-left
// interface gets here sits on the very bottom of the line, is not cut off.
TEST(PersonRows, DescendersAndUnderscoresAreDrawnWhole)
{
    const struct {
        const char* family;
        Qt::LayoutDirection direction;
        QString placeMark;  // makes the subtitle smaller
        bool asTitle;
    } cases[] = {
        {"DejaVu Sans", Qt::RightToLeft, QStringLiteral("4"), false},
        {"DejaVu Sans", Qt::RightToLeft, QString(), false},
        {"DejaVu Sans", Qt::RightToLeft, QStringLiteral("4"), true},
        {"DejaVu Sans", Qt::LeftToRight, QStringLiteral("4"), false},
        {"Noto Sans", Qt::RightToLeft, QStringLiteral("4"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + (c.direction == Qt::RightToLeft ? " rtl" : " ltr") +
                     (c.asTitle ? " title" : " subtitle"));
        PersonRowModel model;
        PersonRow row;
        row.placeMark = c.placeMark;
        row.avatarColor = Qt::white;
        if (c.asTitle)
            row.title = QStringLiteral("bob_harbour");
        else
            row.subtitle = usernameHandle(QStringLiteral("bob_harbour"));
        model.setRows({row});
        PersonListView view(&model);
        view.setLayoutDirection(c.direction);
        QFont font(QString::fromLatin1(c.family));
        font.setPixelSize(14);
        view.setFont(font);
        view.resize(400, 80);
        view.show();
        // Direction, font and size are set before this, since the row's rectangle depends on them.
        const QRect rect = view.visualRect(model.index(0, 0));
        const QImage shown = view.viewport()->grab(rect).toImage();
        // Only the text column: the place mark and the avatar are at the leading edge.
        const int lead = 16 + (c.placeMark.isEmpty() ? 0 : 40) + 40 + 16;
        // The text column is mirrored with the layout. With a place mark the lead is 16 + 40 + 40
        // + 16 = 112, so a row 400 wide is scanned from 112 to 384 left to right, and from 16 to
        // 288 right to left.
        const auto [top, bottom] = c.direction == Qt::RightToLeft ? inkRows(shown, 16, rect.width() - lead)
                                                                  : inkRows(shown, lead, rect.width() - 16);
        // Without ink both values are -1 and the height below would be meaningless.
        ASSERT_GE(top, 0);

        // The same text drawn freely, in the font the row uses for it.
        QFont textFont = font;
        // These sizes must match the ones the row paints with: 16 for a title, 14 for a subtitle,
        // 12 for a subtitle beside a place mark. Otherwise the heights would differ for reasons
        // other than clipping.
        textFont.setPixelSize(c.asTitle ? 16 : (c.placeMark.isEmpty() ? 14 : 12));
        QImage free(400, 80, QImage::Format_ARGB32_Premultiplied);
        free.fill(Qt::white);
        QPainter p(&free);
        p.setFont(textFont);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 400, 80), Qt::AlignCenter, c.asTitle ? row.title : *row.subtitle);
        p.end();
        const auto [freeTop, freeBottom] = inkRows(free, 0, 400);
        // Heights are compared, not positions, because the two texts sit at different places in
        // their images. Ink from row 10 to 24 gives 14, and losing the lowest row gives 13.
        EXPECT_EQ(bottom - top, freeBottom - freeTop) << "the text's lowest pixels are cut";
    }
}
