/*
 * Turns a Chat into the texts and choices the editor starts with, and the edited values back into
 * the body of a save. The fee stays text in between, so one parser serves both the check and the
 * save.
 */
#include "presentation/pages/chat_edit/edit_chat_rules.h"

#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "domain/entities/chat.h"

namespace zelmo {

namespace {
// The whole trimmed text must be a decimal integer that fits 64 bits: " 12 " gives 12, while "",
// "1.5" and larger numbers give no value.
std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
}  // namespace

EditChatValues editChatInitialValues(const Chat& chat)
{
    EditChatValues v;
    v.name = chat.name();
    v.description = chat.description().value_or(QString());
    v.username = chat.username().value_or(QString());
    v.fee = QString::number(chat.pointCreationFee());
    v.emoji = isEmoji(chat.icon()) ? chat.icon() : QString();
    v.background = int(chat.background());
    v.allowPoints = chat.allowPoints();
    v.allowMessages = chat.allowMessages();
    v.autoban = chat.autobanEnabled();
    // A colour that cannot be read takes the fallback (the editor must still open).
    v.color = parseHexColor(chat.color()).value_or(AppColors::defaultChat);
    return v;
}

bool editChatNameMissing(const QString& text)
{
    return text.trimmed().isEmpty();
}

bool editChatFeeValid(const QString& text)
{
    const std::optional<qint64> fee = parseInteger(text);
    return fee && *fee >= 0;
}

ChatProfileUpdate chatProfileUpdate(const EditChatValues& values)
{
    ChatProfileUpdate u;
    u.name = values.name.trimmed();
    u.description = values.description.trimmed();
    u.color = colorToHex(values.color);
    // An empty emoji leaves the icon unset rather than sending a blank one.
    if (!values.emoji.isEmpty())
        u.icon = values.emoji;
    u.background = values.background;
    u.allowPoints = values.allowPoints;
    u.allowMessages = values.allowMessages;
    // Only unparsable text becomes 0; "-5" stays -5, so editChatFeeValid has to refuse it
    // beforehand.
    u.fee = parseInteger(values.fee).value_or(0);
    u.autoban = values.autoban;
    return u;
}

}  // namespace zelmo
