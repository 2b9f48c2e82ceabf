#include "data/datasources/socket_notices.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/utils/text_rules.h"
#include "data/datasources/socket_data_source.h"

namespace zelmo {

std::optional<ChatNotice> chatNoticeIn(const SocketEvent& event, const QString& openChatId)
{
    if (!event.type)
        return std::nullopt;
    const Json& data = event.data;
    if (const auto chat = noticeChatId(data); chat && *chat != openChatId)
        return std::nullopt;
    const QString& type = *event.type;
    if (type == QLatin1String("new_message"))
        return NewMessageNotice{Message::fromJson(data)};
    if ((type == QLatin1String("user_banned") || type == QLatin1String("user_unbanned")) && data.is_object())
        return MembershipNotice{BanNotice::fromJson(data), type == QLatin1String("user_banned")};
    if (type == QLatin1String("chat_cleared"))
        return ChatClearedNotice{};
    if (type == QLatin1String("delete_message")) {
        if (std::optional<MessageDeletedNotice> notice = MessageDeletedNotice::fromJson(data))
            return std::move(*notice);
    }
    // Only a deletion that names the open chat closes it.
    if (type == QLatin1String("chat_deleted") && ChatDeletedNotice::chatIdOf(data) == openChatId)
        return ChatDeletedNotice{};
    if (type == QLatin1String("message_pinned") || type == QLatin1String("update_message"))
        return MessageChangeNotice{Message::fromJson(data)};
    if (type == QLatin1String("message_reaction")) {
        if (std::optional<ReactionNotice> notice = ReactionNotice::fromJson(data))
            return std::move(*notice);
    }
    return std::nullopt;
}

std::optional<QrActivation> qrActivationIn(const SocketEvent& event)
{
    const Json& data = event.data;
    if (event.type != QStringLiteral("qr_activated") || !data.is_object())
        return std::nullopt;
    const auto id = data.find("event_id");
    if (id == data.end())
        return std::nullopt;
    std::optional<qint64> eventId;
    if (id->is_number_integer())
        eventId = id->get<qint64>();
    else if (id->is_string())
        eventId = parseWholeNumber(QString::fromStdString(id->get<std::string>()));
    if (!eventId)
        return std::nullopt;
    const Json reward = data.value("reward", Json());
    if (reward.is_number_integer())
        return QrActivation{*eventId, reward.get<qint64>()};
    if (reward.is_number())
        return QrActivation{*eventId, qint64(reward.get<double>())};
    return QrActivation{*eventId, 0};
}

std::optional<NotificationPush> notificationPushIn(const SocketEvent& event)
{
    if (event.type != QStringLiteral("new_notification"))
        return std::nullopt;
    if (!event.data.is_object())
        return NotificationPush{};
    try {
        return NotificationPush{AppNotification::fromJson(event.data)};
    } catch (...) {
        qCWarning(lcAccount).noquote() << "A pushed notification could not be read, the count is asked for:"
                                       << currentExceptionText();
        return NotificationPush{};
    }
}

}  // namespace zelmo
