#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"
#include "domain/entities/message.h"
#include "domain/entities/user.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

// A polygon ring: points, each a list of numbers (latitude, longitude) as the server sent them.
using Ring = QList<QList<double>>;

// Times of chats, squares, members and events: missing, null or a non-text non-integer value is
// the current time; an integer is milliseconds (local); text starting "0001-" is the current time;
// other text is ISO-8601 and keeps its zone. Date text that is no date raises FormatException.
DateTime parseDateTime(const Json& value);

// One territory square of a chat, as the server lists it.
class ChatSquare {
public:
    struct Data {
        qint64 id = 0;
        double latitude = 0.0;
        double longitude = 0.0;
        qint64 level = 1;
        std::optional<qint64> chatId{};
        DateTime createdAt{};
        std::optional<DateTime> lastCheckin{};
        std::optional<QList<QList<double>>> vertices{};
        bool operator==(const Data&) const = default;
    };

    ChatSquare() = default;
    explicit ChatSquare(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    double latitude() const { return d.latitude; }
    double longitude() const { return d.longitude; }
    qint64 level() const { return d.level; }
    const std::optional<qint64>& chatId() const { return d.chatId; }
    const DateTime& createdAt() const { return d.createdAt; }
    const std::optional<DateTime>& lastCheckin() const { return d.lastCheckin; }
    const std::optional<QList<QList<double>>>& vertices() const { return d.vertices; }
    const Data& data() const { return d; }

    static ChatSquare fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const ChatSquare& o) const { return d == o.d; }

private:
    Data d;
};

// The other user of a direct chat.
class ChatPeer {
public:
    struct Data {
        qint64 id = 0;
        std::optional<QString> username{};
        std::optional<QString> name{};
        std::optional<QString> avatarEmoji{};
        std::optional<QString> avatarColor{};
        std::optional<QString> avatarUrl{};
        std::optional<QString> bio{};
        qint64 reputationScore = 0;
        bool operator==(const Data&) const = default;
    };

    ChatPeer() = default;
    explicit ChatPeer(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    const std::optional<QString>& username() const { return d.username; }
    const std::optional<QString>& name() const { return d.name; }
    const std::optional<QString>& avatarEmoji() const { return d.avatarEmoji; }
    const std::optional<QString>& avatarColor() const { return d.avatarColor; }
    const std::optional<QString>& avatarUrl() const { return d.avatarUrl; }
    const std::optional<QString>& bio() const { return d.bio; }
    qint64 reputationScore() const { return d.reputationScore; }
    const Data& data() const { return d; }

    static ChatPeer fromJson(const Json& json);
    // Written inside the chat's stored form so a direct chat keeps its peer in the local store.
    Json toJson() const;

    bool operator==(const ChatPeer& o) const { return d == o.d; }

private:
    Data d;
};

// A group chat that owns territory, or a direct chat (type 4) with a peer. The local store keeps
// toJson() and reads it back with fromJson(), then adds the draft with copyWith().
class Chat {
public:
    struct Data {
        qint64 id = 0;
        QString name{};
        std::optional<QString> description{};
        QString icon = QStringLiteral("chat");
        QString color = QStringLiteral("#007AFF");
        qint64 level = 1;
        qint64 type = 0;
        qint64 ownerId = 0;
        qint64 messageTtlDays = 1;
        std::optional<QString> username{};
        std::optional<QString> address{};
        qint64 unreadCount = 0;
        std::optional<QString> lastMessage{};
        std::optional<User> owner{};
        QList<ChatSquare> squares{};
        QList<Ring> polygon{};
        QList<Ring> holes{};
        qint64 memberCount = 0;
        QList<Message> pinnedMessages{};
        DateTime createdAt{};
        DateTime updatedAt{};
        bool allowPoints = true;
        bool allowMessages = true;
        qint64 pointCreationFee = 0;
        qint64 background = 0;
        bool notificationsEnabled = true;
        bool autobanEnabled = false;
        std::optional<ChatPeer> peer{};
        std::optional<QString> draftText{};
        std::optional<DateTime> draftUpdatedAt{};
        bool operator==(const Data&) const = default;
    };

    // An empty value; copies share their data, so lists of values copy pointers.
    Chat() : d(emptyData()) {}
    explicit Chat(Data data) : d(std::make_shared<const Data>(std::move(data))) {}
    // Copied, never moved from: a moved-from value stays readable.
    Chat(const Chat&) = default;
    Chat& operator=(const Chat&) = default;

    qint64 id() const { return d->id; }
    const QString& name() const { return d->name; }
    const std::optional<QString>& description() const { return d->description; }
    const QString& icon() const { return d->icon; }
    const QString& color() const { return d->color; }
    qint64 level() const { return d->level; }
    qint64 type() const { return d->type; }
    qint64 ownerId() const { return d->ownerId; }
    qint64 messageTtlDays() const { return d->messageTtlDays; }
    const std::optional<QString>& username() const { return d->username; }
    const std::optional<QString>& address() const { return d->address; }
    qint64 unreadCount() const { return d->unreadCount; }
    const std::optional<QString>& lastMessage() const { return d->lastMessage; }
    const std::optional<User>& owner() const { return d->owner; }
    const QList<ChatSquare>& squares() const { return d->squares; }
    const QList<Ring>& polygon() const { return d->polygon; }
    const QList<Ring>& holes() const { return d->holes; }
    qint64 memberCount() const { return d->memberCount; }
    const QList<Message>& pinnedMessages() const { return d->pinnedMessages; }
    const DateTime& createdAt() const { return d->createdAt; }
    const DateTime& updatedAt() const { return d->updatedAt; }
    bool allowPoints() const { return d->allowPoints; }
    bool allowMessages() const { return d->allowMessages; }
    qint64 pointCreationFee() const { return d->pointCreationFee; }
    qint64 background() const { return d->background; }
    bool notificationsEnabled() const { return d->notificationsEnabled; }
    bool autobanEnabled() const { return d->autobanEnabled; }
    const std::optional<ChatPeer>& peer() const { return d->peer; }
    const std::optional<QString>& draftText() const { return d->draftText; }
    const std::optional<DateTime>& draftUpdatedAt() const { return d->draftUpdatedAt; }
    const Data& data() const { return *d; }

    static constexpr qint64 kDirectType = 4;

    // Raises on a missing id, name or owner id, on wrong kinds and on date text that is no date.
    static Chat fromJson(const Json& json);
    // The wire keys in their order, then "peer"; owner and draft are not written.
    Json toJson() const;
    // The same chat with the draft replaced (an absent value clears it).
    Chat copyWith(std::optional<QString> draftText, std::optional<DateTime> draftUpdatedAt) const;

    bool isDirect() const { return type() == kDirectType; }
    bool hasDraft() const;
    // The draft time when it is later than updatedAt, else updatedAt.
    DateTime lastActivityAt() const;

    bool operator==(const Chat& o) const;

private:
    static const std::shared_ptr<const Data>& emptyData();

    std::shared_ptr<const Data> d;
};

// What a row of the chat list shows and what finds it, read from the store's columns without
// the chat's stored text (but a direct chat's peer, which names the row): a few hundred bytes
// where a chat takes a kilobyte and more. A plain value, as the list held it when read.
class ChatRow {
public:
    struct Data {
        qint64 id = 0;
        QString name{};
        QString icon = QStringLiteral("chat");
        QString color = QStringLiteral("#007AFF");
        qint64 type = 0;
        std::optional<QString> username{};
        std::optional<QString> address{};
        qint64 unreadCount = 0;
        std::optional<QString> lastMessage{};
        DateTime updatedAt{};
        bool notificationsEnabled = true;
        std::optional<ChatPeer> peer{};
        std::optional<QString> draftText{};
        std::optional<DateTime> draftUpdatedAt{};
        // A chat with no line from the server: its newest copy not yet sent, as the chat shows it.
        std::optional<QString> unsentText{};
        std::optional<DateTime> unsentAt{};
        bool operator==(const Data&) const = default;
    };

    ChatRow() = default;
    explicit ChatRow(Data data) : d(std::move(data)) {}
    // The row a chat shows.
    static ChatRow of(const Chat& chat);

    qint64 id() const { return d.id; }
    const QString& name() const { return d.name; }
    const QString& icon() const { return d.icon; }
    const QString& color() const { return d.color; }
    qint64 type() const { return d.type; }
    const std::optional<QString>& username() const { return d.username; }
    const std::optional<QString>& address() const { return d.address; }
    qint64 unreadCount() const { return d.unreadCount; }
    const std::optional<QString>& lastMessage() const { return d.lastMessage; }
    const DateTime& updatedAt() const { return d.updatedAt; }
    bool notificationsEnabled() const { return d.notificationsEnabled; }
    const std::optional<ChatPeer>& peer() const { return d.peer; }
    const std::optional<QString>& draftText() const { return d.draftText; }
    const std::optional<DateTime>& draftUpdatedAt() const { return d.draftUpdatedAt; }
    const std::optional<QString>& unsentText() const { return d.unsentText; }
    const std::optional<DateTime>& unsentAt() const { return d.unsentAt; }
    const Data& data() const { return d; }

    bool isDirect() const { return d.type == Chat::kDirectType; }
    bool hasDraft() const;
    // As Chat::lastActivityAt, or the unsent copy's time when that is later: the time the row shows.
    DateTime lastActivityAt() const;

    bool operator==(const ChatRow& o) const { return d == o.d; }

private:
    Data d;
};

}  // namespace zelmo

// One shared pointer: lists of chats move their elements as bytes.
Q_DECLARE_TYPEINFO(zelmo::Chat, Q_RELOCATABLE_TYPE);
