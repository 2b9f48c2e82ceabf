/*
 * Checks how chats, viewer actions, members and notices are read from JSON, which inputs they
 * refuse and what they write back. Most chat tests take minimalChat, which has just an id, a name
 * and an owner id, and patch in the keys under test. The ChatTest fixture holds the clock at kNow,
 * so dates filled in from the current time can be compared exactly. The store test goes from JSON
 * to Chat, to JSON and back, and so shows which parts survive. Chats refuse values of the wrong
 * kind by throwing, while an incomplete reaction notice gives an empty optional.
 */
#include "core/errors/value_errors.h"
#include "core/time/clock.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/chat_member.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
// The last and finest argument is not zero, so a default date that passed through a coarser unit
// would no longer compare equal.
const DateTime kNow = DateTime::utc(2024, 6, 1, 12, 0, 0, 0, 500);

Json minimalChat()
{
    return Json::parse(R"({"id": 7, "name": "Park", "owner_id": 3})");
}

// GoogleTest builds a new fixture for each test, so the clock is fixed before the body runs and
// the object holding it is destroyed afterwards.
class ChatTest : public ::testing::Test {
protected:
    ScopedFixedClock clock{kNow};
};
}  // namespace

TEST_F(ChatTest, MinimalObjectGetsTheDefaults)
{
    const Chat c = Chat::fromJson(minimalChat());
    EXPECT_EQ(c.id(), 7);
    EXPECT_EQ(c.name(), QStringLiteral("Park"));
    EXPECT_EQ(c.icon(), QStringLiteral("chat"));
    EXPECT_EQ(c.color(), QStringLiteral("#007AFF"));
    EXPECT_EQ(c.level(), 1);
    EXPECT_EQ(c.type(), 0);
    EXPECT_EQ(c.unreadCount(), 0);
    EXPECT_EQ(c.memberCount(), 0);
    EXPECT_TRUE(c.squares().isEmpty() && c.polygon().isEmpty() && c.holes().isEmpty() && c.pinnedMessages().isEmpty());
    // Missing dates become the current time in local form, which is why kNow, a UTC value, is
    // converted before comparing.
    EXPECT_EQ(c.createdAt(), kNow.toLocal());
    EXPECT_EQ(c.updatedAt(), kNow.toLocal());
    EXPECT_TRUE(c.allowPoints());
    EXPECT_TRUE(c.allowMessages());
    EXPECT_EQ(c.pointCreationFee(), 0);
    EXPECT_EQ(c.background(), 0);
    EXPECT_TRUE(c.notificationsEnabled());
    EXPECT_FALSE(c.autobanEnabled());
    EXPECT_EQ(c.messageTtlDays(), 1);
    EXPECT_FALSE(c.owner() || c.peer() || c.draftText() || c.draftUpdatedAt() || c.description());
}

TEST_F(ChatTest, MessageLifetimeDependsOnType)
{
    struct Case {
        const char* extra;
        qint64 ttl;
    };
    // Without a lifetime, type 4 gets 30 days, and the types 0 and 2 seen here get 1. A given
    // number wins over the type's default: 7 stays 7, 2.9 is truncated to 2, and 0 is kept rather
    // than taken as missing. A null counts as missing.
    const Case cases[] = {{R"({"type": 4})", 30},
                          {R"({"type": 4, "message_ttl_days": 7})", 7},
                          {R"({"message_ttl_days": 2.9})", 2},
                          {R"({"message_ttl_days": 0})", 0},
                          {R"({"type": 2, "message_ttl_days": null})", 1}};
    for (const Case& c : cases) {
        Json j = minimalChat();
        j.update(Json::parse(c.extra));
        EXPECT_EQ(Chat::fromJson(j).messageTtlDays(), c.ttl) << c.extra;
    }
}

TEST_F(ChatTest, TimesFollowTheDateRule)
{
    auto createdAt = [](const Json& v) {
        Json j = minimalChat();
        j["created_at"] = v;
        return Chat::fromJson(j).createdAt();
    };
    // The first day of year 1 stands for "no date" and becomes the current time. Integers are
    // milliseconds since the epoch, and text without a zone is local time. A bool or a decimal
    // also falls back to the current time, but text that is no date throws, so the fallback does
    // not cover every bad value.
    EXPECT_EQ(createdAt(Json("0001-01-01T00:00:00Z")), kNow.toLocal());
    EXPECT_EQ(createdAt(Json(1000)), DateTime::fromMillisecondsSinceEpoch(1000));
    EXPECT_EQ(createdAt(Json("2024-05-01T10:00:00Z")), DateTime::utc(2024, 5, 1, 10));
    EXPECT_EQ(createdAt(Json("2024-05-01T10:00:00")), DateTime::local(2024, 5, 1, 10));
    EXPECT_EQ(createdAt(Json(true)), kNow.toLocal());
    EXPECT_EQ(createdAt(Json(1.5)), kNow.toLocal());
    EXPECT_THROW(createdAt(Json("yesterday")), FormatException);
}

TEST_F(ChatTest, WrongKindsFailTheWholeChat)
{
    // Each patch spoils one value, some of them deep inside a list or a nested object, and the
    // whole chat is refused rather than read without that part. Strictness differs by field:
    // unread_count refuses 3.0, while message_ttl_days accepts 2.9.
    for (const char* patch : {R"({"id": "12"})", R"({"unread_count": 3.0})", R"({"allow_points": 1})",
                              R"({"name": null})", R"({"squares": {}})", R"({"polygon": [[["a"]]]})",
                              R"({"pinned_messages": [{"id": 1, "chat_id": 1, "content": 5, "sent_at": 0}]})",
                              R"({"peer": []})", R"({"owner": {"id": "1"}})"}) {
        // Starting again from the minimal object keeps an earlier patch from causing a later
        // failure.
        Json j = minimalChat();
        j.update(Json::parse(patch));
        EXPECT_THROW(Chat::fromJson(j), TypeError) << patch;
    }
    EXPECT_THROW(Chat::fromJson(Json::array()), TypeError);
}

TEST_F(ChatTest, PolygonAndVerticesBecomeDoubles)
{
    Json j = minimalChat();
    // Integers and decimals are mixed on purpose: 55 and 37 must come out as doubles beside 55.1
    // and 37.1.
    j["polygon"] = Json::parse("[[[55, 37], [55.1, 37.1], [55.2, 37]]]");
    j["squares"] = Json::parse(R"([{"id": 1, "latitude": 55, "longitude": 37.5, "vertices": [[55, 37]]}])");
    const Chat c = Chat::fromJson(j);
    ASSERT_EQ(c.polygon().size(), 1);
    EXPECT_EQ(c.polygon()[0].size(), 3);
    EXPECT_EQ(c.polygon()[0][0], (QList<double>{55.0, 37.0}));
    // A fatal assertion, because the lines below index the first square and would read past an
    // empty list.
    ASSERT_EQ(c.squares().size(), 1);
    EXPECT_EQ(c.squares()[0].latitude(), 55.0);
    EXPECT_EQ(c.squares()[0].level(), 1);
    EXPECT_EQ(*c.squares()[0].vertices(), (QList<QList<double>>{{55.0, 37.0}}));
    // Without the key, vertices is an empty optional and not an empty list, so "not given" can be
    // told from "given with no points".
    EXPECT_FALSE(ChatSquare::fromJson(Json::parse(R"({"id": 1, "latitude": 1, "longitude": 2})")).vertices());
}

TEST_F(ChatTest, StoreRoundTripKeepsPeerAndLocalTimes)
{
    Json j = minimalChat();
    // The input mixes forms that reading must even out: a peer id of 9.0, one date in milliseconds
    // and one as text without a zone. The lifetime is left out so that the default for type 4 has
    // to be worked out and then stored.
    j.update(Json::parse(R"({"type": 4, "description": "d", "username": "park", "created_at": 1000,
        "updated_at": "2024-05-01T10:00:00", "peer": {"id": 9.0, "name": "Ann", "reputation_score": 120},
        "squares": [{"id": 1, "latitude": 1.5, "longitude": 2.5, "chat_id": 7, "created_at": 5000}],
        "polygon": [[[1, 2], [3, 4]]],
        "pinned_messages": [{"id": 5, "chat_id": 7, "content": "hi", "sent_at": 2000}],
        "owner": {"id": 3, "email": "a@b.c", "created_at": 0, "updated_at": 0}})"));
    const Chat c = Chat::fromJson(j);
    ASSERT_TRUE(c.peer());
    EXPECT_EQ(c.peer()->id(), 9);
    ASSERT_TRUE(c.owner());

    const Json stored = c.toJson();
    std::vector<std::string> keys;
    for (auto it = stored.begin(); it != stored.end(); ++it)
        keys.push_back(it.key());
    // The lists are compared in order, so this fixes the sequence in which toJson writes its keys
    // as well as their names. There is no "owner", only "owner_id". A new stored field must be
    // added here in its place.
    const std::vector<std::string> expected = {"id",
                                               "name",
                                               "description",
                                               "icon",
                                               "color",
                                               "level",
                                               "type",
                                               "owner_id",
                                               "username",
                                               "address",
                                               "unread_count",
                                               "last_message",
                                               "squares",
                                               "polygon",
                                               "holes",
                                               "member_count",
                                               "pinned_messages",
                                               "created_at",
                                               "updated_at",
                                               "allow_points",
                                               "allow_messages",
                                               "point_creation_fee",
                                               "background",
                                               "notifications_enabled",
                                               "autoban_enabled",
                                               "message_ttl_days",
                                               "peer"};
    EXPECT_EQ(keys, expected);
    // An unset optional is written as null instead of being dropped, so the set of keys does not
    // depend on the chat's content.
    EXPECT_TRUE(stored["address"].is_null());
    EXPECT_EQ(stored["created_at"], 1000);

    const Chat back = Chat::fromJson(stored);
    // The owner is not stored; everything else compares equal.
    EXPECT_FALSE(back.owner());
    // The expected value is the first chat with its owner cleared, since the store form carries no
    // owner to read back.
    Chat::Data withoutOwner = c.data();
    withoutOwner.owner.reset();
    EXPECT_EQ(back, Chat(withoutOwner));
    EXPECT_EQ(back.peer(), c.peer());
    // Pins and lifetime need checks of their own: equality ignores both, so the comparison above
    // would pass even if they were lost.
    EXPECT_EQ(back.pinnedMessages().size(), 1);
    // The 30 was derived from type 4 on the first read and written out as a number.
    EXPECT_EQ(back.messageTtlDays(), 30);
}

TEST_F(ChatTest, EqualityLeavesOutLifetimeMembersAndPins)
{
    const Chat a = Chat::fromJson(minimalChat());
    // Works on a copy of the data, so the original chat stays as the value to compare with.
    Chat::Data d = a.data();
    d.memberCount = 40;
    d.messageTtlDays = 9;
    d.pinnedMessages = {Message(Message::Data{.id = QStringLiteral("1")})};
    EXPECT_EQ(Chat(d), a);
    // The draft does take part in equality, unlike the three fields changed above.
    EXPECT_NE(a.copyWith(QStringLiteral("draft"), std::nullopt), a);
}

TEST_F(ChatTest, DraftHelpers)
{
    const Chat a = Chat::fromJson(minimalChat());
    // A draft of nothing but spaces counts as no draft, while " x " counts although it has spaces
    // around it.
    EXPECT_FALSE(a.copyWith(QStringLiteral("   "), kNow).hasDraft());
    EXPECT_TRUE(a.copyWith(QStringLiteral(" x "), kNow).hasDraft());
    // Last activity is the later of the update time and the draft time. Equal times give that same
    // time, and a draft one second newer moves it forward by that second.
    EXPECT_EQ(a.copyWith(QStringLiteral("x"), a.updatedAt()).lastActivityAt(), a.updatedAt());
    const DateTime later = a.updatedAt().addSeconds(1);
    EXPECT_EQ(a.copyWith(QStringLiteral("x"), later).lastActivityAt(), later);
    EXPECT_EQ(a.copyWith(std::nullopt, later).lastActivityAt(), later);  // only the time counts
}

TEST(ChatActions, EmptyObjectIsTheGuestValue)
{
    // Every right falls back to the guest's value, so an answer without keys grants no more than a
    // guest has.
    EXPECT_EQ(ChatActions::fromJson(Json::object()), ChatActions::guest());
    const ChatActions& g = ChatActions::guest();
    EXPECT_EQ(g.role(), ChatRole::guest);
    EXPECT_TRUE(g.canJoin());
    EXPECT_FALSE(g.canWrite() || g.isBanned() || g.canManageTerritory());
    // The ban's end is kept as the text received and is not parsed: "soon" is accepted here,
    // though it would fail as a chat's created_at.
    const ChatActions a = ChatActions::fromJson(
        Json::parse(R"({"role": "owner", "can_write": true, "ban_expires": "soon", "user_id": 5})"));
    EXPECT_EQ(a.banExpires(), QStringLiteral("soon"));
    EXPECT_EQ(a.userId(), 5);
    // Ids are not converted from text here, unlike the ids in the notices further down.
    EXPECT_THROW(ChatActions::fromJson(Json::parse(R"({"user_id": "5"})")), TypeError);
}

TEST(ChatMember, ReadsRightsButWritesOnlyIdentity)
{
    // No role is given, so the member role asserted below is the default. The rights are all true
    // to make it visible that toJson leaves them out.
    const ChatMember m = ChatMember::fromJson(Json::parse(R"({"id": 1, "chat_id": 2, "user_id": 3,
        "joined_at": 0, "can_delete_messages": true, "can_pin_messages": true, "can_manage_roles": true,
        "can_create_map_points": true, "can_block_users": true, "can_remove_users": true, "can_manage_banned": true})"));
    EXPECT_EQ(m.role(), ChatRole::member);
    EXPECT_TRUE(m.canManageBanned());
    EXPECT_EQ(m.toJson(), Json::parse(R"({"id": 1, "chat_id": 2, "user_id": 3, "role": "member", "joined_at": 0})"));
    ChatMember::Data withUser = m.data();
    // The attached user is not part of equality: a member with the user loaded still equals the
    // same member without it.
    withUser.user = User(User::Data{.id = 3});
    EXPECT_EQ(ChatMember(withUser), m);
    EXPECT_THROW(ChatMember::fromJson(Json::parse(R"({"id": 1, "chat_id": 2})")), TypeError);
}

// The owner and a member are other users: their records come as public cards.
TEST(ChatMember, TheOwnerAndAMemberReadFromPublicCards)
{
    // A public card has no email and no dates, so reading a user must not depend on them.
    const char* card = R"({"id": 3, "name": "Ann", "username": "ann", "avatar_emoji": "🦊"})";
    Json chat = minimalChat();
    chat["owner"] = Json::parse(card);
    const Chat c = Chat::fromJson(chat);
    ASSERT_TRUE(c.owner());
    EXPECT_EQ(c.owner()->name(), QStringLiteral("Ann"));
    Json member = Json::parse(R"({"id": 1, "chat_id": 2, "user_id": 3, "joined_at": 0})");
    member["user"] = Json::parse(card);
    const ChatMember m = ChatMember::fromJson(member);
    ASSERT_TRUE(m.user());
    EXPECT_EQ(m.user()->username(), QStringLiteral("ann"));
}

#include "domain/entities/chat_notice.h"

TEST(ChatNotice, IdsAsTextAndTheViewersBans)
{
    // Each row gives the input, the two ids expected as text, the permanent flag, and whether the
    // ban concerns viewer 9.
    struct Row {
        const char* json;
        std::optional<QString> chat;
        std::optional<QString> user;
        bool permanent;
        bool concernsViewer9;
    } rows[] = {
        {R"({"chat_id":5,"user_id":9,"is_permanent":true})", QStringLiteral("5"), QStringLiteral("9"), true, true},
        {R"({"chat_id":"5","user_id":"12"})", QStringLiteral("5"), QStringLiteral("12"), false, false},
        {R"({"chat_id":5.0,"is_permanent":"yes"})", QStringLiteral("5"), std::nullopt, false, true},
        {R"({"chat_id":18446744073709551615,"user_id":18446744073709551614})", QStringLiteral("18446744073709551615"),
         QStringLiteral("18446744073709551614"), false, false},
        {R"({"chat_id":null,"user_id":null})", std::nullopt, std::nullopt, false, true},
        {R"([1,2])", std::nullopt, std::nullopt, false, true},
    };
    for (const Row& r : rows) {
        const Json data = Json::parse(r.json);
        EXPECT_EQ(noticeChatId(data), r.chat) << r.json;
        const BanNotice ban = BanNotice::fromJson(data);
        EXPECT_EQ(ban.userId, r.user) << r.json;
        EXPECT_EQ(ban.permanent, r.permanent) << r.json;
        EXPECT_EQ(ban.concerns(9), r.concernsViewer9) << r.json;
    }
    // Past what a double keeps exactly: refused rather than rounded onto another id.
    EXPECT_THROW(noticeChatId(Json::parse(R"({"chat_id":100000000000000000000001})")), FormatException);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; it would round to ...992 and name
    // another user.
    EXPECT_THROW(BanNotice::fromJson(Json::parse(R"({"user_id":9007199254740993.0})")), FormatException);
    EXPECT_FALSE(BanNotice::fromJson(Json::parse(R"({"user_id":9})")).concerns(std::nullopt))
        << "a named user is never an unknown viewer";
    // The expiry stays the text that was received, with no conversion to a date.
    const BanNotice timed =
        BanNotice::fromJson(Json::parse(R"({"reason":"spam","expires_at":"2026-01-01T00:00:00Z"})"));
    EXPECT_EQ(timed.reason, QStringLiteral("spam"));
    EXPECT_EQ(timed.expiresAt, QStringLiteral("2026-01-01T00:00:00Z"));
}

TEST(ChatNotice, AReactionNeedsItsMessageUserAndEmoji)
{
    // Returns an optional, so an incomplete notice is an empty result and not an exception.
    const auto read = [](const char* json) { return ReactionNotice::fromJson(Json::parse(json)); };
    const std::optional<ReactionNotice> added = read(R"({"message_id":41,"user_id":"3","emoji":"👍","action":"add"})");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->messageId, QStringLiteral("41"));
    EXPECT_EQ(added->userId, QStringLiteral("3"));
    EXPECT_EQ(added->emoji, QStringLiteral("👍"));
    EXPECT_FALSE(added->removed);
    const std::optional<ReactionNotice> removed =
        read(R"({"message_id":"m1","user_id":3,"emoji":"🔥","action":"remove"})");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->removed);
    // The message named as it reads its own id: 41.5 names none.
    EXPECT_FALSE(read(R"({"message_id":41.5,"user_id":3,"emoji":"x"})"));
    // There is no action here and the notice still reads, so action is not among the required
    // fields.
    EXPECT_EQ(read(R"({"message_id":18446744073709551615,"user_id":3,"emoji":"x"})")->messageId,
              QStringLiteral("18446744073709551615"));
    // In turn: no message id, no user id, an emoji of the wrong kind, an empty emoji, and data
    // that is not an object.
    for (const char* incomplete :
         {R"({"user_id":3,"emoji":"x"})", R"({"message_id":1,"emoji":"x"})",
          R"({"message_id":1,"user_id":3,"emoji":7})", R"({"message_id":1,"user_id":3,"emoji":""})", R"("text")"})
        EXPECT_FALSE(read(incomplete)) << incomplete;
}
