/*
 * Pure rules behind the composer, the reply bar and the emoji pickers: each function works its
 * answer out from its arguments or a fixed list and keeps no screen state. A reply's quote line
 * from buildReplyText counts towards the size and the pieces that composerCounter reports.
 */
#include "presentation/pages/chat/composer_rules.h"

#include "core/utils/text_cut.h"
#include "core/utils/text_rules.h"
#include "presentation/pages/chat/message_rules.h"

namespace zelmo {

namespace {
// Only printed by the counter; messagePieces does the splitting, so the two have to agree on the
// limit.
constexpr int kMaxPieces = 3;
constexpr int kWarningAbove = 2550;
constexpr int kQuoteLength = 60;
constexpr int kPreviewLength = 80;
}  // namespace

BottomBarKind bottomBarKind(const ChatActions& actions)
{
    // Comes first so that a ban hides the input even when canWrite() also holds.
    if (actions.isBanned())
        return BottomBarKind::banned;
    if (actions.canWrite())
        return BottomBarKind::input;
    if (actions.canJoin())
        return BottomBarKind::join;
    // A member who can neither write nor join; a guest in that position gets no bar.
    if (actions.role() != ChatRole::guest)
        return BottomBarKind::readOnly;
    return BottomBarKind::none;
}

bool mayReact(const ChatActions& actions)
{
    return !actions.isBanned() && actions.role() != ChatRole::guest && actions.role() != ChatRole::banned;
}

ComposerCounter composerCounter(const QString& typed, const QString& quote)
{
    // Tests the untrimmed text, so three spaces still show "3 / 3000".
    if (typed.isEmpty())
        return {};
    // With 2500 units typed after a 70-unit quote the text reads "2500 / 2930", and the warning is
    // on because 2570 exceeds 2550.
    const qsizetype length = typed.size() + quote.size();
    // What the send hands on: the typed text trimmed, after the quote.
    const QString sent = quote + typed.trimmed();
    const qsizetype parts = messagePieces(sent).size();
    QString text =
        QString::number(typed.size()) + QStringLiteral(" / ") + QString::number(kComposerMaxLength - quote.size());
    if (parts > 1)
        text += QStringLiteral("  •  ") + QString::number(parts) + QStringLiteral(" / ") + QString::number(kMaxPieces) +
                QStringLiteral(" msg");
    return {text, length > kWarningAbove};
}

QString banExpiryText(const QString& serverText)
{
    const std::optional<DateTime> at = DateTime::tryParse(serverText.trimmed());
    // Unparsed text goes back untrimmed, exactly as it came.
    if (!at)
        return serverText;
    const DateTime local = at->toLocal();
    return QString::number(local.year()) + QLatin1Char('-') + twoDigits(local.month()) + QLatin1Char('-') +
           twoDigits(local.day()) + QLatin1Char(' ') + twoDigits(local.hour()) + QLatin1Char(':') +
           twoDigits(local.minute());
}

QString replyAuthor(const Message& replied)
{
    if (const auto& sender = replied.sender()) {
        // An empty username or name counts as missing, so the quote never shows a bare "@" for it.
        if (sender->username() && !sender->username()->isEmpty())
            return *sender->username();
        if (sender->name() && !sender->name()->isEmpty())
            return *sender->name();
    }
    return QString::number(replied.senderId());
}

QString replyPreview(const Message& replied)
{
    QString body = getMessageBody(replied.content());
    if (body.size() <= kPreviewLength)
        return body;
    // The ellipsis is added on top of the cut: a body of 80 units returns whole, one of 81 is cut
    // and marked.
    return safeLeft(body, kPreviewLength) + QStringLiteral("…");
}

QString buildReplyText(const Message& replied, const QString& text)
{
    // Cut before the breaks are replaced, so a "\r\n" uses two of the 60 units though it ends up
    // as one space.
    QString quote = safeLeft(getMessageBody(replied.content()), kQuoteLength);
    // A break inside the quote would end the quote line early and move the rest into the body.
    quote.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Single breaks come after the pair; the other way round, "\r\n" would leave two spaces.
    quote.replace(QLatin1Char('\n'), QLatin1Char(' '));
    quote.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Unicode's line and paragraph separators break a line too.
    quote.replace(QChar(0x2028), QLatin1Char(' '));
    quote.replace(QChar(0x2029), QLatin1Char(' '));
    return QStringLiteral("> @") + replyAuthor(replied) + QStringLiteral(": ") + quote + QLatin1Char('\n') + text;
}

const QStringList& composerEmoji()
{
    // Built on the first call and kept, so the returned reference stays valid. The order is the
    // grid's order, since EmojiGrid places and picks by index. Splitting at spaces keeps emoji of
    // several code units whole, so each row of the literal but the last needs its trailing space.
    static const QStringList list =
        QString::fromUtf8(
            "😀 😂 😍 🥰 😎 🤔 😅 😭 😤 🤣 😊 😇 🥺 😌 🤩 🥳 😏 😢 😡 😱 🤗 😶 😴 🤐 🥴 💀 🤮 🫠 🫡 😩 "
            "👍 👎 ❤️ 🔥 🎉 ✨ 💯 🙏 👏 💪 🤝 🤞 ✌️ 👌 🤙 🫶 💔 🖕 🤑 😆 🍕 🍔 🍺 ☕ 🎮 🎵 📱 💻 🚀 🏠 "
            "🐶 🐱 🐸 🦊 🐼 🦁 🦄 🐉 🦋 🐯 🌍 🌈 ⭐ 🌙 ☀️ ❄️ ⚡ 🌊 🍀 🌸")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}

const QStringList& quickReactions()
{
    // Empty parts are kept here, so a doubled space would add an empty reaction.
    static const QStringList list = QString::fromUtf8("👍 👎 😊 😢").split(QLatin1Char(' '));
    return list;
}

}  // namespace zelmo
