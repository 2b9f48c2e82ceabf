#include "data/datasources/territory_notices.h"

#include "data/datasources/socket_data_source.h"
#include "domain/entities/system_event_data.h"

#include <QStringList>

namespace zelmo {

namespace {

std::optional<qint64> chatIdOf(const std::optional<QString>& text)
{
    bool ok = false;
    const qint64 id = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<TerritoryChange> changeOf(const AppNotification& n)
{
    switch (n.type()) {
    case NotificationType::squareAttack:
    case NotificationType::squareDefended:
    case NotificationType::squareCaptured:
    case NotificationType::squareLost:
        break;
    case NotificationType::chatAbsorbed:
        if (n.chatId()) {
            TerritoryChange change{{*n.chatId()}};
            change.chatGone = true;
            if (n.newChatId())
                change.chatIds.append(*n.newChatId());
            return change;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
    if (!n.chatId())
        return std::nullopt;
    return TerritoryChange{{*n.chatId()}};
}

std::optional<TerritoryChange> changeOf(const Message& message)
{
    static const QStringList events{QStringLiteral("square_added"),   QStringLiteral("square_upgraded"),
                                    QStringLiteral("square_attacked"), QStringLiteral("attack_won"),
                                    QStringLiteral("square_lost"),    QStringLiteral("attack_defended")};
    if (message.type() != MessageType::system)
        return std::nullopt;
    const std::optional<qint64> chat = chatIdOf(message.chatId());
    const std::optional<SystemEventData> notice = SystemEventData::tryParse(message.metadata());
    if (!chat || !notice || !events.contains(notice->event()))
        return std::nullopt;
    TerritoryChange change{{*chat}};
    change.lat = notice->lat();
    change.lng = notice->lng();
    return change;
}

}  // namespace

std::optional<TerritoryChange> territoryChangeIn(const SocketEvent& event)
{
    if (const auto* pushed = std::get_if<live::NotificationPushed>(&event.event))
        return pushed->notification ? changeOf(*pushed->notification) : std::nullopt;
    if (const auto* deleted = std::get_if<live::ChatDeleted>(&event.event)) {
        const std::optional<qint64> chat = chatIdOf(deleted->chatId);
        if (!chat)
            return std::nullopt;
        TerritoryChange change{{*chat}};
        change.chatGone = true;
        return change;
    }
    if (const auto* arrived = std::get_if<live::NewMessage>(&event.event))
        return arrived->message.value ? changeOf(*arrived->message.value) : std::nullopt;
    return std::nullopt;
}

}  // namespace zelmo
