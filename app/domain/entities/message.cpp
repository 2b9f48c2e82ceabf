/*
 * Reads and writes messages with their senders and reactions, and does the text work around
 * sending: cutting long text into pieces, naming the local pieces and recognising the server's
 * copy of a local message. Message::fromJson takes in a server record, passing the sender's card
 * through a cache and each reaction to its own reader. A message's data is not edited in place;
 * copyWith builds a new message from a changed copy.
 */
#include "domain/entities/message.h"

#include "core/json/json_fields.h"
#include "core/utils/data_converters.h"
#include "core/utils/text_cut.h"
#include "core/utils/text_rules.h"

#include <QHash>

#include <algorithm>

namespace zelmo {

QString messageTypeName(MessageType type)
{
    switch (type) {
    case MessageType::text: return QStringLiteral("text");
    case MessageType::image: return QStringLiteral("image");
    case MessageType::video: return QStringLiteral("video");
    case MessageType::system: return QStringLiteral("system");
    }
    // Reached only by a value outside the enum. The switch has no default case, so compilers can
    // warn when a new type is not handled.
    return QStringLiteral("text");
}

QString messageStatusName(MessageStatus status)
{
    switch (status) {
    case MessageStatus::sent: return QStringLiteral("sent");
    case MessageStatus::sending: return QStringLiteral("sending");
    case MessageStatus::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("sent");
}

MessageStatus messageStatusFromString(const QString& name)
{
    if (name == QLatin1String("sending"))
        return MessageStatus::sending;
    if (name == QLatin1String("failed"))
        return MessageStatus::failed;
    // An unknown name reads as sent, so only the two exact texts above mark a message as
    // unfinished.
    return MessageStatus::sent;
}

MessageSender MessageSender::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data s;
    s.id = DataConverters::castToInt(valueOrNull(json, "id"));
    s.name = boundedText(optString(json, "name"), kMaxNameText);
    s.username = boundedText(optString(json, "username"), kMaxNameText);
    s.avatarUrl = boundedText(optString(json, "avatar_url"), kMaxLongText);
    s.avatarEmoji = boundedText(optString(json, "avatar_emoji"), kMaxNameText);
    s.avatarColor = boundedText(optString(json, "avatar_color"), kMaxNameText);
    s.bio = boundedText(optString(json, "bio"), kMaxLongText);
    s.reputationScore = intOr(json, "reputation_score", 100);
    s.trustLevel = intOr(json, "trust_level", 3);
    s.isVerified = boolOr(json, "is_verified", false);
    s.isLocal = boolOr(json, "is_local", false);
    return MessageSender(std::move(s));
}

MessageReaction MessageReaction::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data r;
    r.messageId = DataConverters::castToString(valueOrNull(json, "message_id"));
    r.userId = displayText(valueOrNull(json, "user_id"));
    r.emoji = requireString(json, "emoji");
    r.createdAt = DataConverters::castToDateTime(valueOrNull(json, "created_at"));
    return MessageReaction(std::move(r));
}

// Adding a new emoji replaces the user's other reactions, while removing takes away only the named
// one. Where A has 👍 and B has ❤, A adding ❤ leaves B's ❤ followed by A's ❤; A removing ❤ changes
// nothing, since A's is 👍.
QList<MessageReaction> reactionsAfter(const QList<MessageReaction>& reactions, const QString& messageId,
                                      const QString& userId, const QString& emoji, bool remove, const DateTime& now)
{
    QList<MessageReaction> result;
    for (const MessageReaction& r : reactions) {
        // A reaction already there keeps its place and its time, so applying the same notice twice
        // has no further effect.
        if (!remove && r.userId() == userId && r.emoji() == emoji)
            return reactions;
        if (r.userId() != userId || (remove && r.emoji() != emoji))
            result.append(r);
    }
    if (!remove)
        result.append(MessageReaction(MessageReaction::Data{messageId, userId, emoji, now}));
    return result;
}

QString messagePreview(const Message& message)
{
    switch (message.type()) {
    case MessageType::image: return QStringLiteral("📷 Photo");
    case MessageType::video: return QStringLiteral("🎥 Video");
    case MessageType::system: return message.content();
    case MessageType::text: break;
    }
    // messageOwnText runs first, so the limit of 100 applies to what it leaves, not to the raw
    // content.
    return previewText(messageOwnText(message.content()), 100);
}

bool isServerCopyOf(const Message& server, const Message& local, const DateTime& attemptStart,
                    std::chrono::milliseconds serverClockOffset)
{
    const QLatin1String localPrefix("local-");
    // The pair must be one message with a server id and one local message not yet marked as sent.
    // Without the prefix checks, one local message could pass for the server's copy of another.
    if (server.id().startsWith(localPrefix) || !local.id().startsWith(localPrefix) ||
        local.status() == MessageStatus::sent)
        return false;
    if (server.chatId() != local.chatId() || server.senderId() != local.senderId() ||
        server.content() != local.content())
        return false;
    // The offset is how far the server's clock runs ahead. With an offset of 5000 ms, a server
    // time of 105000 becomes 100000 and can be compared with the attempt's start on the local
    // clock.
    const qint64 at = server.sentAt().millisecondsSinceEpoch() - serverClockOffset.count();
    const qint64 start = attemptStart.millisecondsSinceEpoch();
    // Both ends count as inside. The window keeps an earlier message with the same text from being
    // taken for the copy of this attempt.
    return at >= start - kServerCopyEarlierMs && at <= start + kServerCopyLaterMs;
}

// index counts from 0 and the number in the id from 1: key "k" with index 1 of 3 gives
// "local-k/002", and a lone piece is just "local-k". Three digits keep the text order right for up
// to 999 pieces.
QString localPieceId(const QString& key, qsizetype index, qsizetype count)
{
    if (count <= 1)
        return QStringLiteral("local-") + key;
    // Numbers of the same width sort as text.
    return QStringLiteral("local-%1/%2").arg(key).arg(index + 1, 3, 10, QLatin1Char('0'));
}

// "local-k/002" gives the bounds "local-k/002" and "local-k0"; "local-k/003" sorts between them
// and "local-k/001" does not. The lower bound is the id itself, so a range meant for later pieces
// only must exclude it. An id without a slash has no later pieces.
std::optional<std::pair<QString, QString>> laterPieceIds(const QString& localId)
{
    const qsizetype slash = localId.lastIndexOf(QLatin1Char('/'));
    if (!localId.startsWith(QLatin1String("local-")) || slash < 0)
        return std::nullopt;
    // '0' is the character after '/': the bound past every number of the text.
    return std::pair(localId, localId.left(slash) + QLatin1Char('0'));
}

namespace {

// How many pieces the text makes when every cut is at the limit.
qsizetype piecesCutAtLimit(QStringView rest)
{
    qsizetype n = 0;
    while (!rest.isEmpty()) {
        ++n;
        if (rest.size() <= kMessagePieceLength)
            break;
        // Cuts and trims just as messagePieces does; otherwise the counts compared there would not
        // match the pieces really made.
        rest = rest.mid(safeCutPosition(rest, kMessagePieceLength)).trimmed();
    }
    return n;
}

}  // namespace

QStringList messagePieces(const QString& text)
{
    // Short text comes back untouched, outer spaces included, and an empty text gives one empty
    // piece. Longer text is trimmed, so one made only of spaces gives no pieces at all.
    if (text.size() <= kMessagePieceLength)
        return {text};
    // A word cut is taken only where the rest still fits in the pieces cuts at the limit would
    // make, so the count is always that of cutting at the limit.
    QStringList pieces;
    QStringView rest = QStringView(text).trimmed();
    while (!rest.isEmpty()) {
        if (rest.size() <= kMessagePieceLength) {
            pieces << rest.toString();
            break;
        }
        qsizetype cut = safeCutPosition(rest, kMessagePieceLength);
        // The search starts at the limit itself, so a space right there counts and the piece
        // before it has full length.
        const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), kMessagePieceLength);
        // An earlier cut leaves more text behind, which may cost a piece. Were the limit 10, a
        // rest of 20 characters with a space at 7 would leave 12 after trimming, two pieces,
        // against 10 and one piece for the cut at the limit, so the word would be split.
        if (space > kMessageWordCutAfter &&
            piecesCutAtLimit(rest.mid(space).trimmed()) <= piecesCutAtLimit(rest.mid(cut).trimmed()))
            cut = space;
        pieces << rest.left(cut).trimmed().toString();
        rest = rest.mid(cut).trimmed();
    }
    return pieces;
}

Json MessageReaction::toJson() const
{
    Json j = Json::object();
    j["message_id"] = json::str(d.messageId);
    j["user_id"] = json::str(d.userId);
    j["emoji"] = json::str(d.emoji);
    j["created_at"] = d.createdAt.millisecondsSinceEpoch();
    return j;
}

namespace {

// The same kinds and values throughout (an integer never equals a decimal here). Walks the
// containers' own storage: this runs once per message of a page.
bool sameJson(const Json& a, const Json& b)
{
    // Even a signed and an unsigned 5 count as different here. For the sender cache below, such a
    // miss only costs another read.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::object: {
        const Json::object_t& x = a.get_ref<const Json::object_t&>();
        const Json::object_t& y = b.get_ref<const Json::object_t&>();
        if (x.size() != y.size())
            return false;
        // Both objects are walked in step, which relies on their giving keys in the same order.
        // The sizes were compared first, so j cannot run past its end.
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameJson(i->second, j->second))
                return false;
        }
        return true;
    }
    case Json::value_t::array: {
        const Json::array_t& x = a.get_ref<const Json::array_t&>();
        const Json::array_t& y = b.get_ref<const Json::array_t&>();
        // With both ends given, std::equal also answers false for arrays of different lengths.
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), sameJson);
    }
    case Json::value_t::string: return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
    case Json::value_t::null: return true;
    default: return a == b;
    }
}

// The messages of one reply come from few senders: a card equal to one read before on this
// thread is shared, not read again.
MessageSender senderFromJson(const Json& card)
{
    constexpr qsizetype kKeptCards = 512;
    struct Kept {
        Json card;
        MessageSender sender;
    };
    // Each thread has its own cache, so no lock is needed, and a card met on two threads is read
    // once on each.
    thread_local QHash<qint64, Kept> kept;
    const Json* id = card.is_object() ? json::field(card, "id") : nullptr;
    // Without an integer id there is no key to keep the card under, so it is read afresh.
    if (!id || !id->is_number_integer())
        return MessageSender::fromJson(card);
    const qint64 key = id->get<qint64>();
    // The id alone is not enough: after a change of name or avatar the same id comes with another
    // card. That card is read anew and replaces the kept one.
    if (const auto hit = kept.constFind(key); hit != kept.cend() && sameJson(hit->card, card))
        return hit->sender;
    MessageSender sender = MessageSender::fromJson(card);
    // A full cache is emptied as a whole, even when this key is already in it, which bounds the
    // memory without tracking which cards are in use.
    if (kept.size() >= kKeptCards)
        kept.clear();
    kept.insert(key, Kept{card, sender});
    return sender;
}

}  // namespace

Message Message::fromJson(const Json& json)
{
    using namespace zelmo::json;
    // These names index f, so they must stand in the same order as kKeys. keys comes last and
    // serves as their count; a new field goes into both lists at the same place, before it.
    enum Key { id, chatId, senderId, content, type, isPinned, sentAt, expiresAt, sender, reactions, metadata, keys };
    // In the order the server writes them.
    static constexpr std::array<std::string_view, keys> kKeys{"id",     "chat_id",   "sender_id", "content",
                                                              "type",   "is_pinned", "sent_at",   "expires_at",
                                                              "sender", "reactions", "metadata"};
    const std::array<const Json*, keys> f = fieldsOf(json, kKeys);
    Data m;
    m.id = DataConverters::castToId(orNull(f[id]));
    m.chatId = DataConverters::castToId(orNull(f[chatId]));
    m.senderId = DataConverters::castToInt(orNull(f[senderId]));
    m.content = boundedText(requireString(f[content]), kMaxMessageText);
    // A missing type and an unknown name both give text; a value that is no string is refused.
    if (const Json* t = f[type]) {
        // Compared as the bytes read: no text is built for it.
        if (!t->is_string())
            throwKind(*t, "String");
        const std::string& name = t->get_ref<const std::string&>();
        m.type = name == "image"    ? MessageType::image
                 : name == "video"  ? MessageType::video
                 : name == "system" ? MessageType::system
                                    : MessageType::text;
    }
    m.isPinned = boolOr(f[isPinned], false);
    m.sentAt = DataConverters::castToDateTime(orNull(f[sentAt]));
    if (const Json* e = f[expiresAt])
        m.expiresAt = DataConverters::castToDateTime(*e);
    if (const Json* s = f[sender])
        m.sender = senderFromJson(asObject(*s));
    if (const Json* r = f[reactions]) {
        const Json& list = asArray(*r);
        m.reactions.reserve(qsizetype(list.size()));
        for (const Json& e : list)
            m.reactions.push_back(MessageReaction::fromJson(e));
    }
    m.metadata = optString(f[metadata]);
    // The status is not read from JSON: a message read here counts as sent. toJson does not write
    // it either, so a failed local message would come back as sent.
    m.status = MessageStatus::sent;
    return Message(std::move(m));
}

// Sender, reactions, metadata and status are left out, so this is no full copy of the message. A
// message that does not expire writes a null rather than dropping the key.
Json Message::toJson() const
{
    Json j = Json::object();
    j["id"] = json::str(d->id);
    j["chat_id"] = json::str(d->chatId);
    j["sender_id"] = d->senderId;
    j["content"] = json::str(d->content);
    j["type"] = json::str(messageTypeName(d->type));
    j["is_pinned"] = d->isPinned;
    j["sent_at"] = d->sentAt.millisecondsSinceEpoch();
    j["expires_at"] = d->expiresAt ? Json(d->expiresAt->millisecondsSinceEpoch()) : Json(nullptr);
    return j;
}

// Edits a copy, so other holders of the old data see no change. An unset change means "keep",
// which is why a sender can be replaced this way but not removed.
Message Message::copyWith(const Changes& c) const
{
    Data n = *d;
    if (c.content)
        n.content = *c.content;
    if (c.id)
        n.id = *c.id;
    if (c.isPinned)
        n.isPinned = *c.isPinned;
    if (c.reactions)
        n.reactions = *c.reactions;
    if (c.sender)
        n.sender = c.sender;
    if (c.sentAt)
        n.sentAt = *c.sentAt;
    if (c.status)
        n.status = *c.status;
    return Message(std::move(n));
}

const std::shared_ptr<const MessageSender::Data>& MessageSender::emptyData()
{
    // Built at the first call and only once, even when several threads arrive together. The data
    // is const, so one record can be shared.
    static const std::shared_ptr<const Data> empty = std::make_shared<const Data>();
    return empty;
}

const std::shared_ptr<const Message::Data>& Message::emptyData()
{
    static const std::shared_ptr<const Data> empty = std::make_shared<const Data>();
    return empty;
}

bool Message::isNewerThan(const Message& o) const
{
    // Equal times are settled by id, the longer one being newer before texts are compared: "10" is
    // newer than "9", although it sorts earlier as text. With time and id both equal neither
    // message is newer, as sorting requires.
    if (d->sentAt.microsecondsSinceEpoch() != o.d->sentAt.microsecondsSinceEpoch())
        return d->sentAt.microsecondsSinceEpoch() > o.d->sentAt.microsecondsSinceEpoch();
    if (d->id.size() != o.d->id.size())
        return d->id.size() > o.d->id.size();
    return d->id > o.d->id;
}

}  // namespace zelmo
