/*
 * Turns the type and data of one socket frame into a live::Event. decodeLiveEvent first settles
 * the types that do not need an object as data, then looks the rest up in a table of readers and
 * runs the match under refusingRoundedIds. A payload that fails to read usually still gives an
 * event, with the error text inside a Read or an Unreadable; other exceptions leave to the caller.
 * The set of type names already logged is shared between calls and changed without a lock, so
 * calls must not overlap on several threads.
 */
#include "data/datasources/socket_events.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/errors/value_errors.h"
#include "core/utils/text_rules.h"
#include "data/datasources/answer_rules.h"

#include <QDebug>
#include <QSet>

#include <functional>
#include <string_view>
#include <unordered_map>

namespace zelmo {

namespace {

using live::Read;

template <typename T>
Read<T> readEntity(const Json& data)
{
    // Catching everything keeps the event alive when its entity is bad: the result holds either
    // the value or the error text. A FormatException thrown in here therefore ends up in the Read
    // and never reaches refusingRoundedIds.
    try {
        return Read<T>{T::fromJson(data), QString()};
    } catch (...) {
        return Read<T>{std::nullopt, currentExceptionText()};
    }
}

// A message as the server sends it: a "sent_at" that is not a text is no server time.
Read<Message> readMessage(const Json& data)
{
    try {
        return Read<Message>{answer::serverMessage(data), QString()};
    } catch (...) {
        return Read<Message>{std::nullopt, currentExceptionText()};
    }
}

// The first key's value, or the second's when the first is missing or null.
const Json& firstOf(const Json& data, const char* key, const char* fallbackKey)
{
    const Json& first = json::valueOrNull(data, key);
    return first.is_null() ? json::valueOrNull(data, fallbackKey) : first;
}

std::optional<qint64> looseInt(const Json& value)
{
    return json::looseInteger(value, json::SurroundingSpace::refused);
}

// An id in text form, as chat notices read it; the second key when the first is missing or null.
std::optional<QString> idOf(const Json& data, const char* key, const char* fallbackKey = nullptr)
{
    // The fallback key is tried only when the first yields no id. An exception from the first key
    // leaves at once, so a faulty "chat_id" is not papered over by "id".
    std::optional<QString> id = noticeId(data, key);
    return !id && fallbackKey ? noticeId(data, fallbackKey) : id;
}

live::NewMessage newMessage(const Json& data)
{
    const Json& at = json::valueOrNull(data, "sent_at");
    // The last field is true only for a text "sent_at" that does not start with "0001-":
    // "2024-05-01T10:00:00Z" gives true, while "0001-01-01T00:00:00Z", a number or a missing key
    // gives false. is_string() must stay first, because get_ref throws on another type.
    return {idOf(data, "chat_id"), readMessage(data),
            at.is_string() && !at.get_ref<const std::string&>().starts_with("0001-")};
}

std::optional<QrActivation> qrActivation(const Json& data)
{
    const auto id = data.find("event_id");
    if (id == data.end())
        return std::nullopt;
    std::optional<qint64> eventId;
    // Accepts 42 and hands the text "42" to parseWholeNumber. A fraction such as 42.0, a null or a
    // boolean leaves the id empty, and the activation is then dropped as a whole.
    if (id->is_number_integer())
        eventId = id->get<qint64>();
    else if (id->is_string())
        eventId = parseWholeNumber(json::toQString(id->get_ref<const std::string&>()));
    if (!eventId)
        return std::nullopt;
    // A missing reward becomes null here and, like a reward sent as text, falls through to 0
    // below; the activation itself still counts.
    const Json reward = data.value("reward", Json());
    if (reward.is_number_integer())
        return QrActivation{*eventId, reward.get<qint64>()};
    // Integers have already returned, so only floating-point values arrive here; the cast cuts
    // towards zero, 12.9 becoming 12.
    if (reward.is_number())
        return QrActivation{*eventId, qint64(reward.get<double>())};
    return QrActivation{*eventId, 0};
}

live::NotificationPushed notification(const Json& data)
{
    // decodeLiveEvent calls this before its own object check, so data of any kind can arrive.
    // Non-objects and failed reads both give an empty push rather than an Unreadable, so listeners
    // still learn that something was pushed.
    if (!data.is_object())
        return {};
    try {
        return {AppNotification::fromJson(data)};
    } catch (...) {
        qCWarning(lcAccount).noquote() << "A pushed notification could not be read, the count is asked for:"
                                       << currentExceptionText();
        return {};
    }
}

// The wire types whose data is an object, and how each is read from it.
using ObjectReader = std::function<live::Event(const Json& data)>;

const std::unordered_map<std::string_view, ObjectReader>& objectReaders()
{
    // Built once, on first use. The keys are views and own no text, so they must be string
    // literals or other storage that outlives the map. Readers may rely on an object, which
    // decodeLiveEvent checks before calling them.
    static const std::unordered_map<std::string_view, ObjectReader> readers{
        {"new_message", [](const Json& d) -> live::Event { return newMessage(d); }},
        {"new_encrypted_message", [](const Json& d) -> live::Event { return live::EncryptedMessage{d}; }},
        {"delete_message",
         [](const Json& d) -> live::Event {
             // Without a readable notice the event still goes out, with the chat id but no message
             // id.
             std::optional<MessageDeletedNotice> notice = MessageDeletedNotice::fromJson(d);
             return live::MessageDeleted{idOf(d, "chat_id"),
                                         notice ? std::optional<QString>(notice->messageId) : std::nullopt};
         }},
        {"update_message",
         [](const Json& d) -> live::Event {
             return live::MessageChanged{idOf(d, "chat_id"), readMessage(d)};
         }},
        {"message_pinned",
         [](const Json& d) -> live::Event {
             return live::MessageChanged{idOf(d, "chat_id"), readMessage(d)};
         }},
        {"message_reaction",
         [](const Json& d) -> live::Event {
             return live::Reaction{idOf(d, "chat_id"), ReactionNotice::fromJson(d)};
         }},
        {"chat_created", [](const Json& d) -> live::Event { return live::ChatCreated{readEntity<Chat>(d)}; }},
        {"chat_updated",
         [](const Json& d) -> live::Event {
             return live::ChatChanged{idOf(d, "chat_id", "id"), false};
         }},
        {"chat_info_updated",
         [](const Json& d) -> live::Event {
             return live::ChatChanged{idOf(d, "chat_id", "id"), true};
         }},
        {"chat_deleted", [](const Json& d) -> live::Event { return live::ChatDeleted{idOf(d, "chat_id", "id")}; }},
        {"user_banned",
         [](const Json& d) -> live::Event {
             return live::Membership{idOf(d, "chat_id"), BanNotice::fromJson(d), true};
         }},
        {"user_unbanned",
         [](const Json& d) -> live::Event {
             return live::Membership{idOf(d, "chat_id"), BanNotice::fromJson(d), false};
         }},
        {"balance_update",
         [](const Json& d) -> live::Event { return live::BalanceChanged{looseInt(json::valueOrNull(d, "balance"))}; }},
        {"point_created", [](const Json& d) -> live::Event { return live::PointUpserted{readEntity<Point>(d)}; }},
        {"point_updated", [](const Json& d) -> live::Event { return live::PointUpserted{readEntity<Point>(d)}; }},
        {"point_deleted",
         [](const Json& d) -> live::Event { return live::PointDeleted{looseInt(firstOf(d, "point_id", "id"))}; }},
        {"point_favorite_added",
         [](const Json& d) -> live::Event {
             // A count that cannot be read becomes 0, whereas an unreadable point id stays empty;
             // listeners cannot tell a missing count from a real 0.
             return live::PointFavoriteChanged{looseInt(firstOf(d, "point_id", "id")),
                                               looseInt(json::valueOrNull(d, "favorites_count")).value_or(0), true};
         }},
        {"point_favorite_removed",
         [](const Json& d) -> live::Event {
             return live::PointFavoriteChanged{looseInt(firstOf(d, "point_id", "id")),
                                               looseInt(json::valueOrNull(d, "favorites_count")).value_or(0), false};
         }},
        {"qr_activated", [](const Json& d) -> live::Event { return live::QrActivated{qrActivation(d)}; }},
    };
    return readers;
}

// The event `read` makes, or unreadable when it names an id that cannot be kept exactly.
live::Event refusingRoundedIds(const QString& type, const std::function<live::Event()>& read)
{
    // Only FormatException becomes an Unreadable; anything else passes through to the caller. The
    // text has to be taken inside the handler, while the exception is still current.
    try {
        return read();
    } catch (const FormatException&) {
        return live::Unreadable{type, currentExceptionText(), false};
    }
}

}  // namespace

live::Event decodeLiveEvent(const std::optional<QString>& type, const Json& data)
{
    if (!type)
        return live::Unknown{};
    const std::string name = type->toStdString();
    if (name == "new_notification")
        return notification(data);
    // The data is not looked at, so a logout takes effect even when its payload is null or
    // malformed.
    if (name == "force_logout")
        return live::ForceLogout{};
    // An id a reader could only round names no element for sure: the event is refused whole.
    if (name == "chat_cleared")
        return refusingRoundedIds(*type, [&] { return live::Event(live::ChatCleared{idOf(data, "chat_id")}); });
    const auto reader = objectReaders().find(name);
    if (reader == objectReaders().end()) {
        // Once per type (a server may send a kind of event often that this client has no use
        // for), and for a few types only: a server that makes up names fills no memory.
        static QSet<QString> logged;
        // The size test caps the set at 32 names: a 33rd distinct type is still returned as
        // Unknown, but not logged.
        if (logged.size() < 32 && !logged.contains(*type)) {
            logged.insert(*type);
            qCInfo(lcData).noquote() << "Realtime events of a type this client does not know are ignored:" << *type;
        }
        return live::Unknown{type};
    }
    if (!data.is_object()) {
        QString failure;
        try {
            // Called only for the exception it throws on a non-object, whose text explains the
            // failure to listeners.
            json::asObject(data);
        } catch (...) {
            failure = currentExceptionText();
        }
        // The last field separates null data, which is also what a frame without a "data" key
        // yields, from data of a wrong kind such as a list.
        return live::Unreadable{*type, failure, data.is_null()};
    }
    // The lambda captures by reference, which holds because refusingRoundedIds runs it before
    // returning.
    return refusingRoundedIds(*type, [&] { return reader->second(data); });
}

}  // namespace zelmo
