/*
 * Checks the functions that pick, out of a decoded SocketEvent, what one listener needs: the open
 * chat's notices, a QR activation or a pushed notification. frame() builds the event from a type
 * and JSON text, and the function under test then filters it. An event that does not concern the
 * listener gives an empty optional. The exception is an unreadable new message in the open chat,
 * which throws.
 */
#include "data/datasources/socket_data_source.h"
#include "data/datasources/socket_notices.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Null data becomes a null Json, so a frame without data can be told from one with an empty
// object.
SocketEvent frame(const char* type, const char* data)
{
    return SocketEvent::decode(QString::fromLatin1(type), data ? Json::parse(data) : Json());
}

// An empty optional gives false here and is not dereferenced, so the same check covers "no notice"
// and "a notice of another kind".
template <typename Kind>
bool holds(const std::optional<ChatNotice>& notice)
{
    return notice && std::holds_alternative<Kind>(*notice);
}

}  // namespace

TEST(SocketNotices, TheOpenChatsNoticesByKindAndNothingAboutAnotherChat)
{
    // The open chat is given as text, while frames name it as 7 or as "7"; both must match.
    const QString open = QStringLiteral("7");
    const char* message =
        R"({"id":"m1","chat_id":7,"sender_id":2,"type":"text","content":"hi","sent_at":"2026-12-13T10:00:00.000Z"})";
    const auto read = [&](const char* type, const char* data) { return chatNoticeIn(frame(type, data), open); };

    const auto arrived = read("new_message", message);
    // An assertion that ends the test, because the next line dereferences the optional and takes
    // this alternative out of it.
    ASSERT_TRUE(holds<NewMessageNotice>(arrived));
    EXPECT_EQ(std::get<NewMessageNotice>(*arrived).message.content(), QStringLiteral("hi"));
    EXPECT_TRUE(holds<MessageChangeNotice>(read("message_pinned", message)));
    EXPECT_TRUE(holds<MessageChangeNotice>(read("update_message", message)));

    const auto banned = read("user_banned", R"({"chat_id":"7","user_id":9,"is_permanent":true})");
    ASSERT_TRUE(holds<MembershipNotice>(banned));
    EXPECT_TRUE(std::get<MembershipNotice>(*banned).banned);
    EXPECT_TRUE(std::get<MembershipNotice>(*banned).ban.permanent);
    const auto lifted = read("user_unbanned", R"({"user_id":9})");  // names no chat: the open one's
    ASSERT_TRUE(holds<MembershipNotice>(lifted));
    EXPECT_FALSE(std::get<MembershipNotice>(*lifted).banned);

    // With no data the frame names no chat and is taken as the open chat's. A chat deletion is
    // stricter: an empty object there gives nothing.
    EXPECT_TRUE(holds<ChatClearedNotice>(read("chat_cleared", nullptr)));
    const auto reaction = read("message_reaction", R"({"chat_id":7,"message_id":41,"user_id":3,"emoji":"👍"})");
    ASSERT_TRUE(holds<ReactionNotice>(reaction));
    EXPECT_EQ(std::get<ReactionNotice>(*reaction).messageId, QStringLiteral("41"));

    const auto deleted = read("delete_message", R"({"message_id":41,"chat_id":"7"})");
    ASSERT_TRUE(holds<MessageDeletedNotice>(deleted));
    EXPECT_EQ(std::get<MessageDeletedNotice>(*deleted).messageId, QStringLiteral("41"));
    // The message is named by id here, in place of message_id, and is still found.
    const auto byId = read("delete_message", R"({"id":"m9"})");
    ASSERT_TRUE(holds<MessageDeletedNotice>(byId));
    EXPECT_EQ(std::get<MessageDeletedNotice>(*byId).messageId, QStringLiteral("m9"));
    EXPECT_FALSE(read("delete_message", R"({"chat_id":7})")) << "a deletion names its message";
    EXPECT_TRUE(holds<ChatDeletedNotice>(read("chat_deleted", R"({"chat_id":7})")));
    EXPECT_TRUE(holds<ChatDeletedNotice>(read("chat_deleted", R"({"id":"7"})")));
    EXPECT_FALSE(read("chat_deleted", R"({"id":8})")) << "another chat went";
    EXPECT_FALSE(read("chat_deleted", "{}")) << "a chat deletion names its chat";

    // The same broken id throws for chat 7 at the end of this test. To give nothing here, the chat
    // has to be compared before the message's failure is raised.
    EXPECT_FALSE(read("new_message", R"({"chat_id":8,"id":"broken"})")) << "another chat's frame is not read";
    EXPECT_FALSE(read("chat_cleared", R"({"chat_id":8})"));
    EXPECT_FALSE(read("user_banned", "null")) << "a ban needs its data";
    EXPECT_FALSE(read("message_reaction", R"({"message_id":41,"user_id":3})")) << "no emoji";
    EXPECT_FALSE(read("typing", R"({"chat_id":7})"));
    // The data is a good message for the open chat, so only the missing type can be the reason for
    // no notice.
    EXPECT_FALSE(chatNoticeIn(SocketEvent::decode(std::nullopt, Json::parse(message)), open));
    EXPECT_ANY_THROW(read("new_message", R"({"chat_id":7,"id":"broken"})")) << "this chat's unreadable message";
}

TEST(SocketNotices, AQrActivationNamesItsEventAndReward)
{
    struct Case {
        const char* type;
        const char* data;
        // Without a readable event id there is no activation: "4x2" is refused as a whole and not
        // read as 4. A bad or missing reward only falls back to 0, and 5.9 is cut to 5.
        std::optional<QrActivation> expected;
    } cases[] = {
        {"qr_activated", R"({"event_id":42,"reward":5})", QrActivation{42, 5}},
        {"qr_activated", R"({"event_id":"42","reward":5.9})", QrActivation{42, 5}},
        {"qr_activated", R"({"event_id":42,"reward":{"coins":5}})", QrActivation{42, 0}},
        {"qr_activated", R"({"event_id":42})", QrActivation{42, 0}},
        {"qr_activated", R"({"event_id":"4x2"})", std::nullopt},
        {"qr_activated", R"({"event_id":null,"reward":5})", std::nullopt},
        {"qr_activated", R"({"reward":5})", std::nullopt},
        {"qr_activated", nullptr, std::nullopt},
        {"new_message", R"({"event_id":42})", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qrActivationIn(frame(c.type, c.data)), c.expected) << c.type << " " << (c.data ? c.data : "");
}

TEST(SocketNotices, APushedNotificationOrOnlyAChangedCount)
{
    const char* note = R"({"id":5,"type":"square_attack","is_read":false,"created_at":"2025-01-01T10:00:00Z"})";
    EXPECT_FALSE(notificationPushIn(frame("new_message", note)).has_value()) << "another kind";
    const auto pushed = notificationPushIn(frame("new_notification", note));
    // Two optionals say two things: the outer one that the frame is a notification, the inner one
    // that its content could be read.
    ASSERT_TRUE(pushed.has_value() && pushed->notification.has_value());
    EXPECT_EQ(pushed->notification->id(), 5);
    // The cast gives the braced list a single element type. In all three cases the push is still
    // reported, with no notification inside.
    for (const char* data : {static_cast<const char*>(nullptr), R"("text")", R"({"type":"square_attack"})"}) {
        const auto unread = notificationPushIn(frame("new_notification", data));
        ASSERT_TRUE(unread.has_value()) << (data ? data : "no data");
        EXPECT_FALSE(unread->notification.has_value()) << (data ? data : "no data");
    }
}
