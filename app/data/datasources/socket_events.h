#pragma once

#include "core/json/json.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_notice.h"
#include "domain/entities/event.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"

#include <QString>

#include <optional>
#include <variant>

namespace zelmo {

// The server's realtime events, one struct per wire type, each read from its frame once (by
// decodeLiveEvent) with that type's field rules. Readers visit the variant; none reads a name.
//
// Ids in text form ("chat_id" and the like) read as chat notices read them (noticeId): text as
// it is, numbers exactly. A chat id is none when the frame names none.
namespace live {

// An entity read from the frame, or why it could not be read (the text its reader threw).
template <typename T>
struct Read {
    std::optional<T> value;
    QString failure;
};

// "new_message"
struct NewMessage {
    std::optional<QString> chatId;
    Read<Message> message;
    // The frame carries the server's time of the message ("sent_at" as text, not the year 1 the
    // server writes for "no date").
    bool timed = false;
};
// "new_encrypted_message": passed on as it came, for the direct-message repository to read.
struct EncryptedMessage {
    Json data;
};
// "delete_message": the message ("message_id", else "id"; none when empty).
struct MessageDeleted {
    std::optional<QString> chatId;
    std::optional<QString> messageId;
};
// "update_message" and "message_pinned": a message edited, pinned or unpinned.
struct MessageChanged {
    std::optional<QString> chatId;
    Read<Message> message;
};
// "message_reaction": none when it lacks the message, user or emoji.
struct Reaction {
    std::optional<QString> chatId;
    std::optional<ReactionNotice> reaction;
};
// "chat_created"
struct ChatCreated {
    Read<Chat> chat;
};
// "chat_updated" (`infoOnly` false) and "chat_info_updated": the chat ("chat_id", else "id")
// is asked for again.
struct ChatChanged {
    std::optional<QString> chatId;
    bool infoOnly = false;
};
// "chat_deleted": the chat ("chat_id", else "id").
struct ChatDeleted {
    std::optional<QString> chatId;
};
// "chat_cleared", with any data: one that names no chat is the open chat's.
struct ChatCleared {
    std::optional<QString> chatId;
};
// "user_banned" (`banned`) and "user_unbanned"
struct Membership {
    std::optional<QString> chatId;
    BanNotice ban;
    bool banned = true;
};
// "balance_update": none unless a whole number (decimals cut, decimal text read).
struct BalanceChanged {
    std::optional<qint64> balance;
};
// "point_created" and "point_updated"
struct PointUpserted {
    Read<Point> point;
};
// "point_deleted": the point ("point_id", else "id").
struct PointDeleted {
    std::optional<qint64> pointId;
};
// "point_favorite_added" (`favorited`) and "point_favorite_removed"; the count 0 when missing.
struct PointFavoriteChanged {
    std::optional<qint64> pointId;
    qint64 favoritesCount = 0;
    bool favorited = true;
};
// "qr_activated": the event it names ("event_id", a number or a text of one) and its reward,
// decimals cut, 0 when missing or not a number; none without such an id.
struct QrActivated {
    std::optional<QrActivation> activation;
};
// "new_notification": none when the data is no object or cannot be read (logged): then only
// the unread count is known to have changed.
struct NotificationPushed {
    std::optional<AppNotification> notification;
};
// "force_logout"
struct ForceLogout {};
// A known type whose data is not an object (`absent`: there was none, or null), or that names an
// id the reader could only round (noticeId, messageIdText): refused whole, as no element is
// named for sure.
struct Unreadable {
    QString type;
    QString failure;
    bool absent = false;
};
// A frame without a type, or of a type this client does not know (logged).
struct Unknown {
    std::optional<QString> type;
};

// Unknown first: an event not read from a frame is unknown.
using Event =
    std::variant<Unknown, NewMessage, EncryptedMessage, MessageDeleted, MessageChanged, Reaction, ChatCreated,
                 ChatChanged, ChatDeleted, ChatCleared, Membership, BalanceChanged, PointUpserted, PointDeleted,
                 PointFavoriteChanged, QrActivated, NotificationPushed, ForceLogout, Unreadable>;

}  // namespace live

// One frame's "type" (none when absent or null) and "data" (null when absent), read into its event.
live::Event decodeLiveEvent(const std::optional<QString>& type, const Json& data);

}  // namespace zelmo
