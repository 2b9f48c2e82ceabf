#pragma once

#include "domain/entities/app_notification.h"
#include "domain/entities/chat_notice.h"
#include "domain/entities/event.h"

#include <QString>

#include <optional>

namespace zelmo {

struct SocketEvent;

// The realtime frames' payloads as typed values: screens read each kind through its reader here.

// The open chat's notice in a frame: none for a frame that names another chat, a kind the chat
// screen does not follow, a ban notice whose data is no object, a reaction that lacks its
// message, user or emoji, a deletion that names no message, or a chat deletion that does not
// name the open chat. A message that cannot be read throws, as Message::fromJson does.
std::optional<ChatNotice> chatNoticeIn(const SocketEvent& event, const QString& openChatId);

// "qr_activated": the event it names ("event_id", a number or a text of one) and its reward,
// decimals cut, 0 when missing or not a number; none for other frames or without such an id.
std::optional<QrActivation> qrActivationIn(const SocketEvent& event);

// "new_notification": the notification it carries. `notification` is none when the data is no
// object or cannot be read (the failure is logged): then only the unread count is known to have
// changed. None for other frames.
struct NotificationPush {
    std::optional<AppNotification> notification;
};
std::optional<NotificationPush> notificationPushIn(const SocketEvent& event);

}  // namespace zelmo
