#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace zelmo {

enum class MessageType { text, image, video, system };
enum class MessageStatus { sent, sending, failed };

// "text", "image", "video", "system".
QString messageTypeName(MessageType type);
// "sent", "sending", "failed".
QString messageStatusName(MessageStatus status);
// As the local store keeps it: any other text reads back as sent.
MessageStatus messageStatusFromString(const QString& name);

// The author card of a message. No JSON writer: the local store writes its own sender text.
// Copies share their data: a page's messages carry the cards of a few senders.
class MessageSender {
public:
    struct Data {
        qint64 id = 0;
        std::optional<QString> name{};
        std::optional<QString> username{};
        std::optional<QString> avatarUrl{};
        std::optional<QString> avatarEmoji{};
        std::optional<QString> avatarColor{};
        std::optional<QString> bio{};
        qint64 reputationScore = 100;
        qint64 trustLevel = 3;
        bool isVerified = false;
        bool isLocal = false;
        bool operator==(const Data&) const = default;
    };

    MessageSender() : d(emptyData()) {}
    explicit MessageSender(Data data) : d(std::make_shared<const Data>(std::move(data))) {}
    // Copied, never moved from: a moved-from value stays readable.
    MessageSender(const MessageSender&) = default;
    MessageSender& operator=(const MessageSender&) = default;

    qint64 id() const { return d->id; }
    const std::optional<QString>& name() const { return d->name; }
    const std::optional<QString>& username() const { return d->username; }
    const std::optional<QString>& avatarUrl() const { return d->avatarUrl; }
    const std::optional<QString>& avatarEmoji() const { return d->avatarEmoji; }
    const std::optional<QString>& avatarColor() const { return d->avatarColor; }
    const std::optional<QString>& bio() const { return d->bio; }
    qint64 reputationScore() const { return d->reputationScore; }
    qint64 trustLevel() const { return d->trustLevel; }
    bool isVerified() const { return d->isVerified; }
    bool isLocal() const { return d->isLocal; }
    const Data& data() const { return *d; }

    static MessageSender fromJson(const Json& json);

    bool operator==(const MessageSender& o) const { return d == o.d || *d == *o.d; }

private:
    static const std::shared_ptr<const Data>& emptyData();

    std::shared_ptr<const Data> d;
};

// One user's emoji on one message. The user id is held as the text form of whatever the JSON held.
class MessageReaction {
public:
    struct Data {
        QString messageId{};
        QString userId{};
        QString emoji{};
        DateTime createdAt{};
        bool operator==(const Data&) const = default;
    };

    MessageReaction() = default;
    explicit MessageReaction(Data data) : d(std::move(data)) {}

    const QString& messageId() const { return d.messageId; }
    const QString& userId() const { return d.userId; }
    const QString& emoji() const { return d.emoji; }
    const DateTime& createdAt() const { return d.createdAt; }
    const Data& data() const { return d; }

    static MessageReaction fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const MessageReaction& o) const { return d == o.d; }

private:
    Data d;
};

// One user's reaction change applied to a message's reactions: a removal drops that user's emoji;
// an addition gives the user that emoji (once) in place of their others.
QList<MessageReaction> reactionsAfter(const QList<MessageReaction>& reactions, const QString& messageId,
                                      const QString& userId, const QString& emoji, bool remove, const DateTime& now);

class Message;
// The chat list's line for a message: "📷 Photo", "🎥 Video", system text as it is, any other text
// without its quote, cut to 100 UTF-16 units plus "…".
QString messagePreview(const Message& message);

// Whether a server message is the server's copy of a local copy that is still sending or failed:
// the same chat, sender and text (a reply's quote included), stored from shortly before the
// send's latest attempt started (`attemptStart`) to a few minutes after (a send that timed out
// may still have been stored). The store's pairing rule is the same; this one is for copies the
// store could not take.
// The server stamps its copy by its own clock: `serverClockOffset` is how far that clock is
// ahead of this device's.
bool isServerCopyOf(const Message& server, const Message& local, const DateTime& attemptStart,
                    std::chrono::milliseconds serverClockOffset = std::chrono::milliseconds(0));
constexpr qint64 kServerCopyEarlierMs = 5'000;  // the clocks of server and device may differ a little
constexpr qint64 kServerCopyLaterMs = 300'000;

// The local id of piece `index` (from 0) of a text of `count` pieces: the pieces of one text share
// `key` and sort by their number, so their order is found from the ids alone, also after a restart.
QString localPieceId(const QString& key, qsizetype index, qsizetype count);
// The ids of the later pieces of that piece's text lie strictly between the two; nothing for an
// id that is no piece of a longer text.
std::optional<std::pair<QString, QString>> laterPieceIds(const QString& localId);

// The pieces a text is sent as, the one rule of the send and of the composer's counter: a text of
// at most 1000 UTF-16 units as it is; a longer one trimmed and cut into pieces of at most 1000
// units, each trimmed, at the last space after unit 700 unless that cut would cost a piece more
// than cutting at 1000 units. No cut splits a surrogate pair; nothing is dropped.
constexpr qsizetype kMessagePieceLength = 1000;
constexpr qsizetype kMessageWordCutAfter = 700;
QStringList messagePieces(const QString& text);

// One entry of a chat's conversation. A copy made on this device before the server answered
// carries a provisional id and the status sending or failed; everything read from JSON is sent.
class Message {
public:
    struct Data {
        QString id{};
        QString chatId{};
        qint64 senderId = 0;
        QString content{};
        MessageType type = MessageType::text;
        bool isPinned = false;
        DateTime sentAt{};
        std::optional<DateTime> expiresAt{};
        std::optional<MessageSender> sender{};
        QList<MessageReaction> reactions{};
        std::optional<QString> metadata{};
        MessageStatus status = MessageStatus::sent;
        bool operator==(const Data&) const = default;
    };

    // An empty value; copies share their data, so lists of values copy pointers.
    Message() : d(emptyData()) {}
    explicit Message(Data data) : d(std::make_shared<const Data>(std::move(data))) {}
    // Copied, never moved from: a moved-from value stays readable.
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;

    const QString& id() const { return d->id; }
    const QString& chatId() const { return d->chatId; }
    qint64 senderId() const { return d->senderId; }
    const QString& content() const { return d->content; }
    MessageType type() const { return d->type; }
    bool isPinned() const { return d->isPinned; }
    const DateTime& sentAt() const { return d->sentAt; }
    const std::optional<DateTime>& expiresAt() const { return d->expiresAt; }
    const std::optional<MessageSender>& sender() const { return d->sender; }
    const QList<MessageReaction>& reactions() const { return d->reactions; }
    const std::optional<QString>& metadata() const { return d->metadata; }
    MessageStatus status() const { return d->status; }
    const Data& data() const { return *d; }

    // Raises on a missing id, chat id, content or send time and on wrong kinds (converters' texts).
    static Message fromJson(const Json& json);
    // The send body and the pinned-message form: eight keys, times as integer milliseconds.
    Json toJson() const;

    // Each given value replaces its field; absent ones keep it.
    struct Changes {
        std::optional<QString> content{};
        std::optional<QString> id{};
        std::optional<bool> isPinned{};
        std::optional<QList<MessageReaction>> reactions{};
        std::optional<MessageSender> sender{};
        std::optional<DateTime> sentAt{};
        std::optional<MessageStatus> status{};
    };
    Message copyWith(const Changes& changes) const;

    bool operator==(const Message& o) const { return d == o.d || *d == *o.d; }

    // The one order of a chat's messages, as the store lists them: by send time, and messages
    // sent within the same instant by id (shorter first, so numeric ids go by value).
    bool isNewerThan(const Message& o) const;

private:
    static const std::shared_ptr<const Data>& emptyData();

    std::shared_ptr<const Data> d;
};

}  // namespace zelmo
