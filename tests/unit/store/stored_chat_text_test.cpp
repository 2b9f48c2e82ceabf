#include "core/json/json.h"
#include "data/local/stored_chat_text.h"
#include "domain/entities/chat.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelmo::test {
namespace {

DateTime at(qint64 ms)
{
    return DateTime::fromMillisecondsSinceEpoch(ms);
}

// Text with everything an escaper can get wrong: quotes, backslashes, control characters,
// non-ASCII letters, a character outside the basic plane and a lone surrogate half.
const QString kAwkward = QStringLiteral("q\"b\\s/ \n\r\t\b\f \x01\x1f end ") + QString(QChar(0x7f));
const QString kUnicode = QStringLiteral("Привет مرحبا 漢字 ") + QString::fromUcs4(U"\U0001F600");
const QString kLoneSurrogate = QString(QChar(0xD800)) + QStringLiteral("x");

Chat fullChat()
{
    Chat::Data d;
    d.id = 9'007'199'254'740'993;  // beyond double precision: must stay an exact integer
    d.name = kUnicode;
    d.description = kAwkward;
    d.icon = QStringLiteral("flag");
    d.color = QStringLiteral("#FF00AA");
    d.level = 7;
    d.type = 2;
    d.ownerId = -5;
    d.messageTtlDays = 14;
    d.username = QStringLiteral("square_chat");
    d.address = kLoneSurrogate;
    d.unreadCount = 3;
    d.lastMessage = QString();  // present but empty
    d.squares = {ChatSquare({.id = 1,
                             .latitude = 55.0,
                             .longitude = -0.0,
                             .level = 2,
                             .chatId = 9,
                             .createdAt = at(1'700'000'000'000),
                             .lastCheckin = at(1'700'000'000'500),
                             .vertices = QList<QList<double>>{{55.75, 37.61}, {1e21, 1e-7}}}),
                 ChatSquare({.id = 2, .latitude = 0.1, .longitude = 1.7976931348623157e308, .createdAt = at(0)})};
    d.polygon = {{{55.75, 37.61}, {55.76, 37.62}, {55.75, 37.63}}, {}};
    d.holes = {{{5e-324, -123.456789012345678}, {-2.5, 1e-300}}};
    d.memberCount = 1234;
    Message::Data m;
    m.id = QStringLiteral("msg-1");
    m.chatId = QStringLiteral("9");
    m.senderId = 77;
    m.content = kAwkward + kUnicode;
    m.type = MessageType::image;
    m.isPinned = true;
    m.sentAt = at(1'700'000'000'001);
    m.expiresAt = at(1'700'086'400'001);
    Message::Data plain;
    plain.content = QStringLiteral("second");
    d.pinnedMessages = {Message(m), Message(plain)};
    d.createdAt = at(-1000);
    d.updatedAt = at(1'700'000'999'999);
    d.allowPoints = false;
    d.allowMessages = false;
    d.pointCreationFee = 250;
    d.background = 3;
    d.notificationsEnabled = false;
    d.autobanEnabled = true;
    return Chat(std::move(d));
}

// Numbers JSON has no text for are written as null, as dump() writes them.
Chat chatWithNonFiniteNumbers()
{
    Chat::Data d;
    d.name = QStringLiteral("odd");
    d.polygon = {{{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()},
                  {-std::numeric_limits<double>::infinity(), 1.0}}};
    return Chat(std::move(d));
}

// Decimals with few places are written from their digits, the rest in the general shortest form;
// either must read back as the same number. Long texts are escaped in chunks: escapes and
// non-ASCII letters fall on the chunk edges.
Chat chatWithManyNumbersAndLongTexts()
{
    Chat::Data d;
    d.name = QString(1023, QLatin1Char('a')) + QStringLiteral("\"\n") + QString(3000, QLatin1Char('b'));
    d.description = QString(1500, QChar(0x0416)) + QStringLiteral("\"") + QString(700, QLatin1Char('\x01'));
    d.polygon = {{{0.05, -0.05},
                  {0.5, 100000.0},
                  {-37.0, 1e14 + 0.5},
                  {0.1 + 0.2, 123456.123456},
                  {4503599627370497.0, -9007199254740993.0},
                  {0.00000001, 12345678.87654321},
                  {-1e-9, 999999999999999.9}}};
    return Chat(std::move(d));
}

Chat directChat(bool withNulls)
{
    Chat::Data d;
    d.id = 42;
    d.name = QStringLiteral("Direct");
    d.type = Chat::kDirectType;
    d.messageTtlDays = 30;
    ChatPeer::Data p;
    p.id = 8;
    p.reputationScore = -3;
    if (!withNulls) {
        p.username = QStringLiteral("peer");
        p.name = kUnicode;
        p.avatarEmoji = QString::fromUcs4(U"\U0001F98A");
        p.avatarColor = QStringLiteral("#123456");
        p.avatarUrl = QStringLiteral("https://example.test/a.png?x=1&y=\"2\"");
        p.bio = kAwkward;
    }
    d.peer = ChatPeer(p);
    return Chat(std::move(d));
}

// The store writes chats with its own writer; stored texts of existing users were written from
// Chat::toJson(), and both must read back the same: same value, same key order.
TEST(StoredChatTextTest, ParsesToTheValueOfToJsonForEveryKindOfChat)
{
    const struct {
        const char* name;
        Chat chat;
        bool readable;  // whether Chat::fromJson takes the value back
    } cases[] = {
        {"empty", Chat(), true},
        {"every field, squares, polygons, pinned messages", fullChat(), true},
        {"direct chat with peer", directChat(false), true},
        {"direct chat with a peer of nulls", directChat(true), true},
        {"numbers that are not finite", chatWithNonFiniteNumbers(), false},
        {"short and long decimals, long texts", chatWithManyNumbersAndLongTexts(), true},
    };
    QByteArray text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeStoredChatText(c.chat, text);
        const Json written = json::parse(text);
        const Json expected = json::parse(json::dump(c.chat.toJson()));
        EXPECT_EQ(written, expected) << text.constData();
        // Ordered JSON compares keys in order; check the decimals stayed decimals as well.
        EXPECT_EQ(written.dump(), expected.dump());
        if (c.readable) {
            EXPECT_EQ(Chat::fromJson(written).data(), Chat::fromJson(expected).data());
        }
    }
}

TEST(StoredChatTextTest, ReplacesWhatTheBufferHeld)
{
    QByteArray text = "left over";
    writeStoredChatText(directChat(true), text);
    EXPECT_EQ(json::parse(text), json::parse(json::dump(directChat(true).toJson())));
}

}  // namespace
}  // namespace zelmo::test
