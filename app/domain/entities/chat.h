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

    // What a row of the list shows and what finds it: all a listed chat keeps before its data is
    // made, a few hundred bytes where the data takes a kilobyte and more.
    struct Row {
        qint64 id = 0;
        QString name{};
        QString icon{};
        QString color{};
        qint64 type = 0;
        std::optional<QString> username{};
        std::optional<QString> address{};
        qint64 unreadCount = 0;
        std::optional<QString> lastMessage{};
        DateTime updatedAt{};
        bool notificationsEnabled = true;
        std::optional<QString> draftText{};
        std::optional<DateTime> draftUpdatedAt{};
        static Row of(const Data& data);
        // The row's fields laid over `data`.
        void into(Data& data) const;
    };

    // An empty value; copies share their data, so lists of values copy pointers.
    Chat() : d(emptyData()) {}
    explicit Chat(Data data) : d(std::make_shared<const Data>(std::move(data))) {}
    // A chat whose data is made the first time anything but its id is read: a long list is
    // read whole, and only the chats shown or searched need their data. Copies share what is made.
    static Chat deferred(qint64 id, std::function<Data()> make);
    // The same for a chat whose row is already known: `listed` gives what a row of the list shows
    // and what finds it (its name, icon, colour, type, username, address, counter, last line,
    // times, notification flag and draft), read without making the data; `make` must agree with it.
    static Chat deferred(std::shared_ptr<const Data> listed, std::function<Data()> make);
    static Chat deferred(std::shared_ptr<const Row> listed, std::function<Data()> make);
    // A chat known by its id alone: `list` reads its row and how to make its data (as above) the
    // first time anything but its id is read, so a long list keeps ids until its rows are shown.
    struct Listing {
        std::shared_ptr<const Row> row;
        std::function<Data()> make;
    };
    static Chat listedLater(qint64 id, std::function<Listing()> list);
    // Copied, never moved from: a moved-from value stays readable.
    Chat(const Chat&) = default;
    Chat& operator=(const Chat&) = default;

    qint64 id() const { return d ? d->id : m_pending->id; }
    // What a listed chat carries without its data being made (see deferred) reads from it.
    const QString& name() const { return listed(&Data::name, &Row::name); }
    const std::optional<QString>& description() const { return data().description; }
    const QString& icon() const { return listed(&Data::icon, &Row::icon); }
    const QString& color() const { return listed(&Data::color, &Row::color); }
    qint64 level() const { return data().level; }
    qint64 type() const { return listed(&Data::type, &Row::type); }
    qint64 ownerId() const { return data().ownerId; }
    qint64 messageTtlDays() const { return data().messageTtlDays; }
    const std::optional<QString>& username() const { return listed(&Data::username, &Row::username); }
    const std::optional<QString>& address() const { return listed(&Data::address, &Row::address); }
    qint64 unreadCount() const { return listed(&Data::unreadCount, &Row::unreadCount); }
    const std::optional<QString>& lastMessage() const { return listed(&Data::lastMessage, &Row::lastMessage); }
    const std::optional<User>& owner() const { return data().owner; }
    const QList<ChatSquare>& squares() const { return data().squares; }
    const QList<Ring>& polygon() const { return data().polygon; }
    const QList<Ring>& holes() const { return data().holes; }
    qint64 memberCount() const { return data().memberCount; }
    const QList<Message>& pinnedMessages() const { return data().pinnedMessages; }
    const DateTime& createdAt() const { return data().createdAt; }
    const DateTime& updatedAt() const { return listed(&Data::updatedAt, &Row::updatedAt); }
    bool allowPoints() const { return data().allowPoints; }
    bool allowMessages() const { return data().allowMessages; }
    qint64 pointCreationFee() const { return data().pointCreationFee; }
    qint64 background() const { return data().background; }
    bool notificationsEnabled() const { return listed(&Data::notificationsEnabled, &Row::notificationsEnabled); }
    bool autobanEnabled() const { return data().autobanEnabled; }
    const std::optional<ChatPeer>& peer() const { return data().peer; }
    const std::optional<QString>& draftText() const { return listed(&Data::draftText, &Row::draftText); }
    const std::optional<DateTime>& draftUpdatedAt() const
    {
        return listed(&Data::draftUpdatedAt, &Row::draftUpdatedAt);
    }
    const Data& data() const { return d ? *d : made(); }
    // False while the data waits to be made.
    bool isMade() const { return d || m_pending->made; }

    static constexpr qint64 kDirectType = 4;

    // Raises on a missing id, name or owner id, on wrong kinds and on date text that is no date.
    static Chat fromJson(const Json& json);
    // The wire keys in their order, then "peer"; owner and draft are not written.
    Json toJson() const;
    // The same chat with the draft replaced (an absent value clears it).
    Chat copyWith(std::optional<QString> draftText, std::optional<DateTime> draftUpdatedAt) const;
    // The same chat with `change` made to its data: at once when the data is made, else when it is.
    Chat withChange(std::function<void(Data&)> change) const;

    bool isDirect() const { return type() == kDirectType; }
    bool hasDraft() const;
    // The draft time when it is later than updatedAt, else updatedAt.
    DateTime lastActivityAt() const;

    bool operator==(const Chat& o) const;
    // Whether both hold the very same data (then they are equal; unequal data may still compare equal).
    bool sharesData(const Chat& o) const { return identity() == o.identity(); }

private:
    struct Pending {
        qint64 id;
        std::function<Data()> make;
        std::shared_ptr<const Data> made;
        std::shared_ptr<const Row> listed;  // the row's fields, when known before the data is made
        std::function<Listing()> list;      // reads them, when they are still to be read
    };
    void listNow() const;
    static const std::shared_ptr<const Data>& emptyData();
    const Data& made() const;
    // A listed field: from the data once made, else from the row.
    template <typename T>
    const T& listed(T Data::*inData, T Row::*inRow) const
    {
        if (d)
            return (*d).*inData;
        if (m_pending->made)
            return (*m_pending->made).*inData;
        if (m_pending->list)
            listNow();
        if (m_pending->listed)
            return (*m_pending->listed).*inRow;
        return made().*inData;
    }
    const void* identity() const { return d ? static_cast<const void*>(d.get()) : m_pending.get(); }

    std::shared_ptr<const Data> d;  // null while deferred
    std::shared_ptr<Pending> m_pending;
};

}  // namespace zelmo

// One shared pointer: lists of chats move their elements as bytes (a row moved in a list of a
// thousand chats is one memmove, not a thousand reference-count swaps).
Q_DECLARE_TYPEINFO(zelmo::Chat, Q_RELOCATABLE_TYPE);
