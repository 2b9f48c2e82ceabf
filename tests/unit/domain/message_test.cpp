/*
 * Checks how messages, reactions and system event texts are read from JSON, copied and written
 * back. Most inputs are baseMessage with a patch merged over it by read, so a test shows just the
 * keys it is about. Fields differ in what they accept: a sender id is converted from several
 * kinds, while content must be text. Failures are expected as particular exception types, in two
 * cases with their exact message, but tryParse reports bad system event text as an empty optional.
 */
#include "core/errors/value_errors.h"
#include "core/time/clock.h"
#include "core/utils/text_rules.h"
#include "domain/entities/message.h"
#include "domain/entities/system_event_data.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {
const DateTime kMessageNow = DateTime::utc(2024, 6, 1, 12);

// The ids are numbers here although messages hold them as text, so reading this object also
// exercises that conversion.
Json baseMessage()
{
    return Json::parse(R"({"id": 812, "chat_id": 5, "content": "hi", "sent_at": 1000})");
}

Message read(const char* patch)
{
    Json j = baseMessage();
    j.update(Json::parse(patch));
    return Message::fromJson(j);
}
}  // namespace

TEST(Message, IdsBecomeTextAndDefaultsApply)
{
    const Message m = Message::fromJson(baseMessage());
    EXPECT_EQ(m.id(), QStringLiteral("812"));
    EXPECT_EQ(m.chatId(), QStringLiteral("5"));
    EXPECT_EQ(m.senderId(), 0);
    EXPECT_EQ(m.type(), MessageType::text);
    EXPECT_FALSE(m.isPinned());
    EXPECT_EQ(m.sentAt(), DateTime::fromMillisecondsSinceEpoch(1000));
    EXPECT_EQ(m.status(), MessageStatus::sent);
    EXPECT_TRUE(m.reactions().isEmpty());
    EXPECT_FALSE(m.expiresAt() || m.sender() || m.metadata());
}

TEST(Message, SenderIdAndTypeConversions)
{
    // A sender id is converted where possible: "42" gives 42, true gives 1, and 7.9 is truncated
    // to 7. Text that is not wholly a number, such as "4x", throws.
    EXPECT_EQ(read(R"({"sender_id": "42"})").senderId(), 42);
    EXPECT_EQ(read(R"({"sender_id": true})").senderId(), 1);
    EXPECT_EQ(read(R"({"sender_id": 7.9})").senderId(), 7);
    EXPECT_THROW(read(R"({"sender_id": "4x"})"), FormatException);
    // Type names match by exact case, and an unmatched name falls back to text; a type that is not
    // a string throws instead.
    EXPECT_EQ(read(R"({"type": "IMAGE"})").type(), MessageType::text);
    EXPECT_EQ(read(R"({"type": "video"})").type(), MessageType::video);
    EXPECT_EQ(read(R"({"type": "system"})").type(), MessageType::system);
    EXPECT_THROW(read(R"({"type": 1})"), TypeError);
}

// Cards read before are shared between messages only when equal in every key, kind and value.
TEST(Message, EachMessageGetsItsOwnSendersCard)
{
    // The order matters: this card is read first, and the later ones repeat it with one thing
    // changed, so a match on the id alone would return the wrong sender.
    const Message first = read(R"({"sender": {"id": 5, "name": "Ann", "reputation_score": 100}})");
    EXPECT_EQ(first.sender()->name(), QStringLiteral("Ann"));
    EXPECT_EQ(read(R"({"sender": {"id": 5, "name": "Ann", "reputation_score": 100}})").sender(), first.sender());
    EXPECT_EQ(read(R"({"sender": {"id": 5, "name": "Bo", "reputation_score": 100}})").sender()->name(),
              QStringLiteral("Bo"));
    // The 100 here is the default for a missing score; the next line shows that a given score
    // replaces it.
    EXPECT_EQ(read(R"({"sender": {"id": 5, "name": "Ann"}})").sender()->reputationScore(), 100);
    EXPECT_EQ(read(R"({"sender": {"id": 5, "name": "Ann", "reputation_score": 7}})").sender()->reputationScore(), 7);
    // A decimal where an integer belongs is refused again, not taken for the integer seen before.
    EXPECT_THROW(read(R"({"sender": {"id": 5, "name": "Ann", "reputation_score": 100.0}})"), TypeError);
    EXPECT_EQ(read(R"({"sender": {"id": "5", "name": "Cy"}})").sender()->name(), QStringLiteral("Cy"));
}

TEST(Message, FailuresCarryTheConverterTexts)
{
    Json j = baseMessage();
    j.erase("sent_at");
    try {
        Message::fromJson(j);
        ADD_FAILURE();
    } catch (const UnimplementedError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CastToDateTime failure null"));
    }
    // Starts again from the full object, since the missing sent_at could otherwise be what fails
    // instead of the null id.
    j = baseMessage();
    j["id"] = nullptr;
    try {
        Message::fromJson(j);
        ADD_FAILURE();
    } catch (const UnimplementedError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CastToString failure"));
    }
    EXPECT_THROW(read(R"({"content": 5})"), TypeError);
    EXPECT_THROW(read(R"({"is_pinned": "yes"})"), TypeError);
    // A message refuses a decimal date, whereas a chat's created_at falls back to the current
    // time.
    EXPECT_THROW(read(R"({"expires_at": 1.5})"), UnimplementedError);
    // A reaction may lack its user_id, so the missing created_at is what fails here.
    EXPECT_THROW(read(R"({"reactions": [{"message_id": 1, "emoji": "x"}]})"), UnimplementedError);
    EXPECT_THROW(read(R"({"sender": "me"})"), TypeError);
}

TEST(Message, ZeroYearIsNow)
{
    ScopedFixedClock clock(kMessageNow);
    EXPECT_EQ(read(R"({"sent_at": "0001-01-01T00:00:00Z"})").sentAt(), kMessageNow.toLocal());
}

TEST(Message, RoundTripDropsReadOnlyParts)
{
    const Message m = read(R"({"sender_id": 3, "type": "image", "is_pinned": true, "expires_at": "2024-05-01T10:00:00Z",
        "sender": {"id": "3", "name": "Ann"}, "metadata": "{}",
        "reactions": [{"message_id": 812, "user_id": 5, "emoji": "👍", "created_at": 0}]})");
    ASSERT_TRUE(m.sender());
    EXPECT_EQ(m.sender()->id(), 3);
    EXPECT_EQ(m.sender()->reputationScore(), 100);
    EXPECT_EQ(m.sender()->trustLevel(), 3);
    ASSERT_EQ(m.reactions().size(), 1);
    EXPECT_EQ(m.reactions()[0].userId(), QStringLiteral("5"));
    EXPECT_EQ(m.reactions()[0].toJson()["user_id"], "5");

    const Json body = m.toJson();
    // The sender, metadata, reactions and status are left out of the written form. The ids are
    // written as text, and the expiry becomes milliseconds: 2024-05-01T10:00:00Z is 1714557600000.
    EXPECT_EQ(json::dump(body),
              QByteArray(R"({"id":"812","chat_id":"5","sender_id":3,"content":"hi","type":"image","is_pinned":true,)"
                         R"("sent_at":1000,"expires_at":1714557600000})"));
    const Message back = Message::fromJson(body);
    EXPECT_FALSE(back.sender() || back.metadata());
    EXPECT_TRUE(back.reactions().isEmpty());
    // Milliseconds carry no zone and are read back as local time, so the UTC expiry of the first
    // message is converted before comparing.
    EXPECT_EQ(back, Message(Message::Data{m.id(), m.chatId(), m.senderId(), m.content(), m.type(), m.isPinned(),
                                          m.sentAt(), m.expiresAt()->toLocal()}));
}

TEST(Message, CopyWithReplacesOnlyWhatIsGiven)
{
    const Message m = Message::fromJson(baseMessage());
    EXPECT_EQ(m.copyWith({}), m);
    // Status takes part in equality, so a failed message differs from the sent one until its
    // status is set back.
    const Message failed = m.copyWith({.status = MessageStatus::failed});
    EXPECT_NE(failed, m);
    EXPECT_EQ(failed.status(), MessageStatus::failed);
    EXPECT_EQ(failed.copyWith({.status = MessageStatus::sent}), m);
    EXPECT_EQ(m.copyWith({.id = QStringLiteral("900")}).id(), QStringLiteral("900"));
}

TEST(MessageReaction, MissingUserIdIsTheTextNull)
{
    const MessageReaction r =
        MessageReaction::fromJson(Json::parse(R"({"message_id": "1", "emoji": "x", "created_at": 0})"));
    // A missing user id turns into the four letters "null" instead of being refused; code that
    // looks for a missing user must compare with that text.
    EXPECT_EQ(r.userId(), QStringLiteral("null"));
    EXPECT_THROW(MessageReaction::fromJson(Json::parse(R"({"message_id": "1", "created_at": 0})")), TypeError);
}

TEST(MessageStatusNames, StoreFormReadsBackUnknownAsSent)
{
    for (MessageStatus s : {MessageStatus::sent, MessageStatus::sending, MessageStatus::failed})
        EXPECT_EQ(messageStatusFromString(messageStatusName(s)), s);
    // An unlisted name reads as sent, so it does not show up as pending or failed.
    EXPECT_EQ(messageStatusFromString(QStringLiteral("weird")), MessageStatus::sent);
}

TEST(SystemEventData, TryParseNeverFails)
{
    EXPECT_FALSE(SystemEventData::tryParse(std::nullopt));
    EXPECT_FALSE(SystemEventData::tryParse(QStringLiteral("{not json")));
    EXPECT_FALSE(SystemEventData::tryParse(QStringLiteral("[1, 2]")));
    EXPECT_FALSE(SystemEventData::tryParse(QStringLiteral(R"({"event": 5})")));
    // One square without its lng rejects the whole event, not just that square.
    EXPECT_FALSE(SystemEventData::tryParse(QStringLiteral(R"({"squares": [{"lat": 1}]})")));

    const auto e = SystemEventData::tryParse(QStringLiteral(
        R"({"event": "square_added", "lat": 55.75, "lng": 37.61, "squares": [{"lat": 55, "lng": 37}], "point_id": 4.7})"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->hasMap());
    EXPECT_EQ(e->pointId(), 4);
    EXPECT_EQ(e->squares()->at(0).lat(), 55.0);
    // The coordinates and squares are the same as above, so the event name alone takes the map
    // away. The next check has a different event and an empty list of squares, which has no map
    // either.
    EXPECT_FALSE(
        SystemEventData::tryParse(
            QStringLiteral(R"({"event": "party", "lat": 55.75, "lng": 37.61, "squares": [{"lat": 55, "lng": 37}]})"))
            ->hasMap());
    EXPECT_FALSE(SystemEventData::tryParse(QStringLiteral(R"({"event": "checkin", "lat": 1, "lng": 2, "squares": []})"))
                     ->hasMap());
    const auto empty = SystemEventData::tryParse(QStringLiteral("{}"));
    // An empty object is still a valid event with an empty name, unlike the rejected inputs at the
    // start.
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->event(), QString());
    EXPECT_FALSE(empty->squares());
}

TEST(Message, HugeServerTextsAreCutOnReceiptWithAMark)
{
    // 10 MB of text, and a text whose cut would fall inside an emoji.
    Json j = baseMessage();
    // 10 << 20 is 10485760 characters. The cut text is one longer than the limit because the
    // ellipsis is added after the kept part.
    j["content"] = std::string(10 << 20, 'a');
    j["sender"] = {{"id", 2}, {"name", std::string(5000, 'n')}};
    const Message huge = Message::fromJson(j);
    EXPECT_EQ(huge.content().size(), kMaxMessageText + 1);
    EXPECT_TRUE(huge.content().endsWith(QChar(0x2026)));
    EXPECT_EQ(huge.sender()->name()->size(), kMaxNameText + 1);

    // The emoji takes two UTF-16 units, the first of them the last unit within the limit. Cutting
    // exactly at the limit would keep half of it, so the cut moves back by one unit before the
    // ellipsis is added.
    j["content"] = std::string(kMaxMessageText - 1, 'a') + "\xF0\x9F\x98\x80" + "tail";
    const QString cut = Message::fromJson(j).content();
    EXPECT_EQ(cut, QString(kMaxMessageText - 1, QLatin1Char('a')) + QChar(0x2026)) << "no half emoji";

    j["content"] = std::string(kMaxMessageText, 'a');
    EXPECT_EQ(Message::fromJson(j).content().size(), kMaxMessageText) << "at the bound nothing is cut";
}
