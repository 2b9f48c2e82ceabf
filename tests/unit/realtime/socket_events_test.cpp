/*
 * Runs decodeLiveEvent over one table of socket frames, each a wire type plus JSON data, and
 * checks what comes out. A row's type and data go through the decoder, describe() flattens the
 * resulting variant into one line of text with the help of text() and idOf(), and that line is
 * compared with the row's expected string. A missing value prints as a word of its own, so a row
 * pins both which event was chosen and how its fields were read. The rows share no state and may
 * stand in any order.
 */
#include "data/datasources/socket_events.h"

#include "core/utils/overloaded.h"

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

// Only a missing value prints as "none". An optional holding an empty string prints as nothing, so
// the two cases stay apart in the output.
QString text(const std::optional<QString>& v)
{
    return v.value_or(QStringLiteral("none"));
}
// Tests the optional and not the number, so a present 0 prints as "0" and is not mistaken for a
// missing value.
QString text(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("none");
}
// Serves whatever type id() returns, text or integer, because QString::arg accepts both. A message
// gives "m1" and a chat gives "50" through the same code.
template <typename T>
QString idOf(const live::Read<T>& read)
{
    // A failed read that carries no reason gets its own wording. No row expects that wording, so a
    // decoder that stops filling in the failure text turns each "unreadable" row red.
    if (!read.value)
        return read.failure.isEmpty() ? QStringLiteral("unreadable, no reason") : QStringLiteral("unreadable");
    return QStringLiteral("%1").arg(read.value->id());
}

// Every field an event carries, in one line.
QString describe(const live::Event& event)
{
    // There is no catch-all lambda, so a kind of event added to the variant needs a lambda here
    // before the test compiles. Each lambda spells out QString because std::visit needs one common
    // return type, and a string concatenation may otherwise deduce a builder type.
    return std::visit(
        Overloaded{
            [](const live::Unknown& e) -> QString { return QStringLiteral("Unknown ") + text(e.type); },
            [](const live::NewMessage& e) -> QString {
                // The arg overload that fills several places at once takes strings only, so the
                // flag goes in by a call of its own. A bool prints as 1 or 0, which is why rows
                // say timed=1.
                return QStringLiteral("NewMessage chat=%1 message=%2 timed=%3")
                    .arg(text(e.chatId), idOf(e.message))
                    .arg(e.timed);
            },
            [](const live::EncryptedMessage& e) -> QString {
                // dump() without an indent writes compact JSON, so the expected text has no
                // spaces: {"x":1}.
                return QStringLiteral("EncryptedMessage ") + QString::fromStdString(e.data.dump());
            },
            [](const live::MessageDeleted& e) -> QString {
                // Both ids are printed even when missing, so a deletion that names no message
                // still shows which chat it was for: "chat=7 message=none".
                return QStringLiteral("MessageDeleted chat=%1 message=%2").arg(text(e.chatId), text(e.messageId));
            },
            [](const live::MessageChanged& e) -> QString {
                return QStringLiteral("MessageChanged chat=%1 message=%2").arg(text(e.chatId), idOf(e.message));
            },
            [](const live::Reaction& e) -> QString {
                // The reaction is read as a whole or not at all. The full row gives 41/3/👍/1,
                // where the last part is 1 because the action was "remove"; an empty emoji gives
                // "none" in place of all four parts.
                const QString r = e.reaction ? QStringLiteral("%1/%2/%3/%4")
                                                   .arg(e.reaction->messageId, e.reaction->userId, e.reaction->emoji)
                                                   .arg(e.reaction->removed)
                                             : QStringLiteral("none");
                return QStringLiteral("Reaction chat=%1 %2").arg(text(e.chatId), r);
            },
            [](const live::ChatCreated& e) -> QString { return QStringLiteral("ChatCreated ") + idOf(e.chat); },
            [](const live::ChatChanged& e) -> QString {
                // chat_updated and chat_info_updated both arrive as ChatChanged, and infoOnly is
                // what separates them: info=0 for the first, info=1 for the second.
                return QStringLiteral("ChatChanged chat=%1 info=%2").arg(text(e.chatId)).arg(e.infoOnly);
            },
            [](const live::ChatDeleted& e) -> QString { return QStringLiteral("ChatDeleted chat=") + text(e.chatId); },
            [](const live::ChatCleared& e) -> QString { return QStringLiteral("ChatCleared chat=") + text(e.chatId); },
            [](const live::Membership& e) -> QString {
                // A ban and its lifting share this event. The banned flag comes from the wire type
                // and permanent from the data, so user_unbanned with only a user id prints
                // banned=0 permanent=0.
                return QStringLiteral("Membership chat=%1 user=%2 banned=%3 permanent=%4")
                    .arg(text(e.chatId), text(e.ban.userId))
                    .arg(e.banned)
                    .arg(e.ban.permanent);
            },
            [](const live::BalanceChanged& e) -> QString {
                return QStringLiteral("BalanceChanged ") + text(e.balance);
            },
            [](const live::PointUpserted& e) -> QString { return QStringLiteral("PointUpserted ") + idOf(e.point); },
            [](const live::PointDeleted& e) -> QString { return QStringLiteral("PointDeleted ") + text(e.pointId); },
            [](const live::PointFavoriteChanged& e) -> QString {
                // Adding and removing a favourite differ here by the favorited flag. A frame
                // without favorites_count prints count=0, the same as one that really says 0.
                return QStringLiteral("PointFavoriteChanged %1 count=%2 favorited=%3")
                    .arg(text(e.pointId))
                    .arg(e.favoritesCount)
                    .arg(e.favorited);
            },
            [](const live::QrActivated& e) -> QString {
                // The brackets around the conditional are needed: + binds tighter than ?:, so
                // without them the prefix would become part of the condition.
                return QStringLiteral("QrActivated ") +
                       (e.activation ? QStringLiteral("%1/%2").arg(e.activation->eventId).arg(e.activation->reward)
                                     : QStringLiteral("none"));
            },
            [](const live::NotificationPushed& e) -> QString {
                return QStringLiteral("NotificationPushed ") +
                       (e.notification ? QString::number(e.notification->id()) : QStringLiteral("none"));
            },
            [](const live::ForceLogout&) -> QString { return QStringLiteral("ForceLogout"); },
            [](const live::Unreadable& e) -> QString {
                // absent=1 stands for data that is missing or null, absent=0 for data that is
                // there but of the wrong kind, such as the array [1] for a new message.
                return QStringLiteral("Unreadable %1 absent=%2").arg(e.type).arg(e.absent);
            },
        },
        event);
}

}  // namespace

// Each wire type well-formed, with a field missing, with a field or its data of the wrong kind;
// and types the client does not know.
TEST(SocketEvents, EachWireTypeIsReadByItsFieldRules)
{
    // Plain C strings keep each row short, and let nullptr stand for a missing type or missing
    // data, which is not the same as an empty object: chat_updated with {} still decodes to an
    // event.
    struct Case {
        const char* type;  // nullptr: the frame has none
        const char* data;  // nullptr: the frame has none
        const char* expected;
    };
    // Used under new_message, update_message, NEW_MESSAGE and no type at all, so those rows show
    // that the type alone, matched with its exact case, decides the event.
    const char* message =
        R"({"id":"m1","chat_id":7,"sender_id":2,"type":"text","content":"hi","sent_at":"2026-12-13T10:00:00.000Z"})";
    // The same message with a well-formed time in the year 1. It must still be read as m1, yet
    // count as carrying no time: timed=0.
    const char* undated =
        R"({"id":"m1","chat_id":7,"sender_id":2,"type":"text","content":"hi","sent_at":"0001-01-01T00:00:00Z"})";
    const char* chat = R"({"id":50,"name":"Fresh","owner_id":1,"type":1,"unread_count":0})";
    const char* point =
        R"({"id":77,"name":"Kiosk","description":"","latitude":52.5,"longitude":13.4,"chat_id":1,"owner_id":2,"is_favorited":true,"favorites_count":4})";
    const char* note = R"({"id":5,"type":"square_attack","is_read":false,"created_at":"2025-01-01T10:00:00Z"})";
    // Numbers follow a few rules across the rows. A whole-valued id is accepted as a number or as
    // digits in a text, so 7, "7" and 7.0 all name chat 7, while 7.5, true, an array or an object
    // name none. Amounts are cut and not rounded: a balance of 12.9 becomes 12 and a reward of 5.9
    // becomes 5. A text with a leading space, " 12", is no number. Where message_id, chat_id or
    // point_id is null, the plain id field is used instead, so {"message_id":null,"id":"m9"}
    // deletes m9.
    const Case cases[] = {
        {"new_message", message, "NewMessage chat=7 message=m1 timed=1"},
        {"new_message", undated, "NewMessage chat=7 message=m1 timed=0"},
        {"new_message", R"({"chat_id":"7","id":"broken"})", "NewMessage chat=7 message=unreadable timed=0"},
        {"new_message", "[1]", "Unreadable new_message absent=0"},
        // An id only from a text or an integer, a time only from a text.
        {"new_message", R"({"id":{"x":1},"chat_id":7,"sender_id":2,"content":"hi","sent_at":"2026-12-13T10:00:00Z"})",
         "NewMessage chat=7 message=unreadable timed=1"},
        {"new_message", R"({"id":true,"chat_id":[1,2],"sender_id":2,"content":"hi","sent_at":"2026-12-13T10:00:00Z"})",
         "NewMessage chat=none message=unreadable timed=1"},
        {"new_message", R"({"id":1.5,"chat_id":7,"sender_id":2,"content":"hi","sent_at":"2026-12-13T10:00:00Z"})",
         "NewMessage chat=7 message=unreadable timed=1"},
        {"new_message", R"({"id":"m1","chat_id":7,"sender_id":2,"content":"hi","sent_at":1700000000000})",
         "NewMessage chat=7 message=unreadable timed=0"},
        {"new_message", nullptr, "Unreadable new_message absent=1"},
        {"new_encrypted_message", R"({"x":1})", R"(EncryptedMessage {"x":1})"},
        {"new_encrypted_message", R"("text")", "Unreadable new_encrypted_message absent=0"},
        {"delete_message", R"({"message_id":41,"chat_id":"7"})", "MessageDeleted chat=7 message=41"},
        {"delete_message", R"({"message_id":null,"id":"m9"})", "MessageDeleted chat=none message=m9"},
        {"delete_message", R"({"message_id":41.5})", "MessageDeleted chat=none message=none"},
        {"delete_message", R"({"message_id":true,"chat_id":[1,2]})", "MessageDeleted chat=none message=none"},
        {"delete_message", R"({"message_id":"","chat_id":7})", "MessageDeleted chat=7 message=none"},
        {"delete_message", R"({"chat_id":7})", "MessageDeleted chat=7 message=none"},
        {"update_message", message, "MessageChanged chat=7 message=m1"},
        {"message_pinned", R"({"chat_id":7})", "MessageChanged chat=7 message=unreadable"},
        {"message_reaction", R"({"chat_id":7,"message_id":41,"user_id":3,"emoji":"👍","action":"remove"})",
         "Reaction chat=7 41/3/👍/1"},
        {"message_reaction", R"({"message_id":41,"user_id":3,"emoji":""})", "Reaction chat=none none"},
        {"chat_created", chat, "ChatCreated 50"},
        {"chat_created", R"({"id":"x"})", "ChatCreated unreadable"},
        {"chat_updated", R"({"chat_id":null,"id":3})", "ChatChanged chat=3 info=0"},
        {"chat_info_updated", R"({"chat_id":"3"})", "ChatChanged chat=3 info=1"},
        {"chat_updated", "{}", "ChatChanged chat=none info=0"},
        {"chat_deleted", R"({"id":"3"})", "ChatDeleted chat=3"},
        {"chat_deleted", R"({"chat_id":7.0})", "ChatDeleted chat=7"},
        {"chat_deleted", R"({"chat_id":7.5})", "ChatDeleted chat=none"},
        {"chat_deleted", R"({"chat_id":{"id":7}})", "ChatDeleted chat=none"},
        {"chat_cleared", R"({"chat_id":1})", "ChatCleared chat=1"},
        {"chat_cleared", nullptr, "ChatCleared chat=none"},
        {"user_banned", R"({"chat_id":"7","user_id":9,"is_permanent":true})",
         "Membership chat=7 user=9 banned=1 permanent=1"},
        {"user_unbanned", R"({"user_id":9})", "Membership chat=none user=9 banned=0 permanent=0"},
        {"user_banned", "null", "Unreadable user_banned absent=1"},
        {"balance_update", R"({"balance":"12"})", "BalanceChanged 12"},
        {"balance_update", R"({"balance":12.9})", "BalanceChanged 12"},
        {"balance_update", R"({"balance":" 12"})", "BalanceChanged none"},
        {"balance_update", "{}", "BalanceChanged none"},
        {"point_created", point, "PointUpserted 77"},
        {"point_updated", R"({"id":"not a point"})", "PointUpserted unreadable"},
        {"point_deleted", R"({"point_id":77.0})", "PointDeleted 77"},
        {"point_deleted", R"({"point_id":null,"id":"77"})", "PointDeleted 77"},
        {"point_deleted", R"({"point_id":true})", "PointDeleted none"},
        {"point_favorite_added", R"({"id":77})", "PointFavoriteChanged 77 count=0 favorited=1"},
        {"point_favorite_removed", R"({"point_id":"77","favorites_count":3})",
         "PointFavoriteChanged 77 count=3 favorited=0"},
        {"qr_activated", R"({"event_id":"42","reward":5.9})", "QrActivated 42/5"},
        {"qr_activated", R"({"event_id":42,"reward":{"coins":5}})", "QrActivated 42/0"},
        {"qr_activated", R"({"reward":5})", "QrActivated none"},
        {"new_notification", note, "NotificationPushed 5"},
        {"new_notification", R"({"type":"square_attack"})", "NotificationPushed none"},
        {"new_notification", nullptr, "NotificationPushed none"},
        {"force_logout", nullptr, "ForceLogout"},
        {"typing", R"({"chat_id":7})", "Unknown typing"},
        {"NEW_MESSAGE", message, "Unknown NEW_MESSAGE"},
        {nullptr, message, "Unknown none"},
    };
    for (const Case& c : cases) {
        // A missing type is passed as an empty optional and not as an empty string. The last row
        // relies on this to get "Unknown none".
        const std::optional<QString> type = c.type ? std::optional(QString::fromUtf8(c.type)) : std::nullopt;
        // A default-made Json is null, the same value that parsing "null" gives. That is why
        // new_message without data and user_banned with "null" both end as absent=1.
        const Json data = c.data ? Json::parse(c.data) : Json();
        // The expected text is read as UTF-8 because one row holds an emoji. A mismatch does not
        // stop the loop, so one run reports all wrong rows, each named by its type and data.
        EXPECT_EQ(describe(decodeLiveEvent(type, data)), QString::fromUtf8(c.expected))
            << (c.type ? c.type : "no type") << " " << (c.data ? c.data : "no data");
    }
}
