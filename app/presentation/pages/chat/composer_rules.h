#pragma once

#include "domain/entities/chat_actions.h"
#include "domain/entities/message.h"

#include <QString>
#include <QStringList>

namespace zelmo {

// Which bar sits under the messages; the first that applies wins, in this order.
enum class BottomBarKind { banned, input, join, readOnly, none };
BottomBarKind bottomBarKind(const ChatActions& actions);
// Whether the viewer may react to messages: a member of the chat who is not banned.
bool mayReact(const ChatActions& actions);

// The composer holds at most this many UTF-16 units; a longer text is sent in up to 3 pieces.
inline constexpr int kComposerMaxLength = 3000;

// The counter under the field: empty for an empty text, "n / 3000" and, for more than one piece,
// "  •  p / 3 msg"; warning (orange) above 2550 units. With a reply's quote line (sent before
// the text) n is what the user typed and the room is what the quote leaves. The pieces are
// those the text goes out as (messagePieces of the text as sent); the warning goes by the whole
// text sent.
struct ComposerCounter {
    QString text;
    bool warning = false;
    bool operator==(const ComposerCounter&) const = default;
};
ComposerCounter composerCounter(const QString& typed, const QString& quote = {});

// The ban's end for people: the server's time in local time as "yyyy-MM-dd HH:mm", the text as
// given when it is no time.
QString banExpiryText(const QString& serverText);

// The name a reply quotes: username, else name, else the sender id.
QString replyAuthor(const Message& replied);
// The reply bar's preview: the replied message's own text, cut at 80 units with "…".
QString replyPreview(const Message& replied);
// "> @author: quote\n" + text, the quote being the replied message's own text cut at 60 units
// with its line breaks written as spaces (the quote line ends at the first break when read back).
QString buildReplyText(const Message& replied, const QString& text);

// The 80 emoji of the picker and the options sheet, and the four quick reactions.
const QStringList& composerEmoji();
const QStringList& quickReactions();

}  // namespace zelmo
