#pragma once

#include "core/json/json.h"
#include "domain/entities/message.h"

#include <QString>

#include <optional>
#include <variant>

namespace zelmo {

// The realtime channel's notices about one chat, read from its JSON so screens get typed values.

// An id a notice names under `key`, as ids are compared ("7", 7 and 7.0 alike), read by
// DataConverters::castToId; none when missing, null or of another kind (a list, an object, true,
// 1.5), or when the data is no object. Raises FormatException for a number the reader could only
// round (2^53 or more, not kept as an integer): two different ids would share one text.
std::optional<QString> noticeId(const Json& data, const char* key);
// The chat a notice names ("chat_id"); none when it names none.
std::optional<QString> noticeChatId(const Json& data);
// A message id as a message reads its own (DataConverters::castToId); none for null or a value of
// another kind, FormatException as noticeId. A deletion, live or in a sync answer, names the
// message by it.
std::optional<QString> messageIdText(const Json& value);

// A member banned or unbanned.
struct BanNotice {
    std::optional<QString> userId;  // none: the notice names no one
    bool permanent = false;
    std::optional<QString> reason;
    std::optional<QString> expiresAt;

    static BanNotice fromJson(const Json& data);
    // Whether it is the viewer's: it names no user, or names the viewer.
    bool concerns(std::optional<qint64> viewerId) const;
};

// A reaction given or taken back; none when the notice lacks the message, user or emoji (an
// empty emoji included). The message is named as it reads its own id (messageIdText), the user
// by noticeId; either raises FormatException when it cannot be kept exactly. The store and the
// open chat both read it here.
struct ReactionNotice {
    QString messageId;
    QString userId;
    QString emoji;
    bool removed = false;

    static std::optional<ReactionNotice> fromJson(const Json& data);
};

// A message that arrived in the chat.
struct NewMessageNotice {
    Message message;
};
// A message edited, pinned or unpinned by another member.
struct MessageChangeNotice {
    Message message;
};
// A member banned, or a ban lifted.
struct MembershipNotice {
    BanNotice ban;
    bool banned = true;
};
// The chat's history was cleared.
struct ChatClearedNotice {};
// A message deleted: by its author, a moderator, or with all of a member's messages. None when
// the notice names no message ("message_id", else "id").
struct MessageDeletedNotice {
    QString messageId;

    static std::optional<MessageDeletedNotice> fromJson(const Json& data);
};
// The chat itself was deleted, or absorbed by another chat.
struct ChatDeletedNotice {};

// What an open chat's screen follows on the realtime channel.
using ChatNotice = std::variant<NewMessageNotice, MessageChangeNotice, MembershipNotice, ChatClearedNotice,
                                ReactionNotice, MessageDeletedNotice, ChatDeletedNotice>;

}  // namespace zelmo
