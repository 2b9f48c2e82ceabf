/*
 * Turns a decoded realtime event into the one value a screen wants from it, or none when the event
 * is not for that screen. Each reader looks at the alternative held by the event's variant, so no
 * frame text is read again here. The chat reader maps several alternatives and filters them by the
 * open chat's id, while the other two pick out a single alternative.
 */
#include "data/datasources/socket_notices.h"

#include "core/utils/overloaded.h"
#include "data/datasources/socket_data_source.h"

#include <stdexcept>

namespace zelmo {

namespace {

// A message the frame carried; one that could not be read throws, as Message::fromJson does.
const Message& readMessage(const live::Read<Message>& read)
{
    // The failure was kept as text in the event, so it surfaces as an exception only now, and only
    // for a frame that passed the chat test.
    if (!read.value)
        throw std::runtime_error(read.failure.toStdString());
    return *read.value;
}

}  // namespace

std::optional<ChatNotice> chatNoticeIn(const SocketEvent& event, const QString& openChatId)
{
    // A notice that names another chat is not this chat's.
    const auto here = [&openChatId](const std::optional<QString>& chatId) { return !chatId || *chatId == openChatId; };
    using Notice = std::optional<ChatNotice>;
    // Every alternative has an arm and none is a catch-all, so a new event type does not compile
    // until it is placed here.
    return std::visit(
        Overloaded{
            [&](const live::NewMessage& e) -> Notice {
                // The chat is tested before the message is read, so an unreadable message of
                // another chat gives none and does not throw.
                return here(e.chatId) ? Notice(NewMessageNotice{readMessage(e.message)}) : std::nullopt;
            },
            [&](const live::MessageChanged& e) -> Notice {
                return here(e.chatId) ? Notice(MessageChangeNotice{readMessage(e.message)}) : std::nullopt;
            },
            [&](const live::Membership& e) -> Notice {
                return here(e.chatId) ? Notice(MembershipNotice{e.ban, e.banned}) : std::nullopt;
            },
            [&](const live::ChatCleared& e) -> Notice {
                return here(e.chatId) ? Notice(ChatClearedNotice{}) : std::nullopt;
            },
            [&](const live::MessageDeleted& e) -> Notice {
                return here(e.chatId) && e.messageId ? Notice(MessageDeletedNotice{*e.messageId}) : std::nullopt;
            },
            // Only a deletion that names the open chat closes it.
            [&](const live::ChatDeleted& e) -> Notice {
                // An empty optional equals no string, so a deletion without a chat id gives none
                // here, where here() would let it through.
                return e.chatId == openChatId ? Notice(ChatDeletedNotice{}) : std::nullopt;
            },
            [&](const live::Reaction& e) -> Notice {
                return here(e.chatId) && e.reaction ? Notice(*e.reaction) : std::nullopt;
            },
            // Not the chat screen's to follow.
            [](const OneOf<live::Unknown, live::EncryptedMessage, live::ChatCreated, live::ChatChanged,
                           live::BalanceChanged, live::PointUpserted, live::PointDeleted, live::PointFavoriteChanged,
                           live::QrActivated, live::NotificationPushed, live::ForceLogout, live::Unreadable> auto&)
                -> Notice { return std::nullopt; },
        },
        event.event);
}

std::optional<QrActivation> qrActivationIn(const SocketEvent& event)
{
    const auto* activated = std::get_if<live::QrActivated>(&event.event);
    // None stands both for another kind of frame and for an activation without a usable event id.
    return activated ? activated->activation : std::nullopt;
}

std::optional<NotificationPush> notificationPushIn(const SocketEvent& event)
{
    const auto* pushed = std::get_if<live::NotificationPushed>(&event.event);
    if (!pushed)
        return std::nullopt;
    // The outer optional says that a push arrived, the inner one whether it could be read.
    return NotificationPush{pushed->notification};
}

}  // namespace zelmo
