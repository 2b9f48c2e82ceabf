/*
 * Decides whether a socket event leaves map squares out of date, and for which chats.
 * territoryChangeIn picks a handler by the event's kind: pushed notifications and new messages go
 * on to a changeOf overload, while chat deletions and chat changes are answered on the spot from
 * their textual id. An event without a usable chat id gives nothing. No state is kept between
 * calls.
 */
#include "data/datasources/territory_notices.h"

#include "core/utils/overloaded.h"
#include "data/datasources/socket_data_source.h"
#include "domain/entities/system_event_data.h"

namespace zelmo {

namespace {

// The whole text must be a number: "42" gives 42, while a missing text or "42a" leaves ok false
// and gives nothing, so a failed parse cannot pass for chat 0.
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
    case NotificationType::squareLost: break;
    case NotificationType::chatAbsorbed:
        if (n.chatId()) {
            // The absorbed chat goes first because chatGone speaks of the first id: chat 5
            // absorbed into chat 9 gives {5, 9}, and just {5} when no new chat is named.
            TerritoryChange change{{*n.chatId()}};
            change.chatGone = true;
            if (n.newChatId())
                change.chatIds.append(*n.newChatId());
            return change;
        }
        return std::nullopt;
    default: return std::nullopt;
    }
    if (!n.chatId())
        return std::nullopt;
    return TerritoryChange{{*n.chatId()}};
}

std::optional<TerritoryChange> changeOf(const Message& message)
{
    if (message.type() != MessageType::system)
        return std::nullopt;
    const std::optional<qint64> chat = chatIdOf(message.chatId());
    const std::optional<SystemEventData> notice = SystemEventData::tryParse(message.metadata());
    // Needs a numeric chat id, metadata that parses and a notice that touches territory; other
    // system messages change no square.
    if (!chat || !notice || !notice->changesTerritory())
        return std::nullopt;
    TerritoryChange change{{*chat}};
    change.lat = notice->lat();
    change.lng = notice->lng();
    return change;
}

}  // namespace

std::optional<TerritoryChange> territoryChangeIn(const SocketEvent& event)
{
    using Change = std::optional<TerritoryChange>;
    // There is no catch-all handler, so an event kind added to the variant does not compile until
    // it is placed in one of these.
    return std::visit(
        Overloaded{
            [](const live::NotificationPushed& e) -> Change {
                return e.notification ? changeOf(*e.notification) : std::nullopt;
            },
            [](const live::ChatDeleted& e) -> Change {
                const std::optional<qint64> chat = chatIdOf(e.chatId);
                if (!chat)
                    return std::nullopt;
                TerritoryChange change{{*chat}};
                change.chatGone = true;
                return change;
            },
            [](const live::NewMessage& e) -> Change {
                return e.message.value ? changeOf(*e.message.value) : std::nullopt;
            },
            // The server tells a chat its land or border changed (a neighbouring square was taken)
            // with "chat_updated"; "chat_info_updated" is about its settings only.
            [](const live::ChatChanged& e) -> Change {
                const std::optional<qint64> chat = e.infoOnly ? std::nullopt : chatIdOf(e.chatId);
                if (!chat)
                    return std::nullopt;
                return TerritoryChange{{*chat}};
            },
            // The squares stay as they were after these.
            [](const OneOf<live::Unknown, live::EncryptedMessage, live::MessageDeleted, live::MessageChanged,
                           live::Reaction, live::ChatCreated, live::ChatCleared, live::Membership, live::BalanceChanged,
                           live::PointUpserted, live::PointDeleted, live::PointFavoriteChanged, live::QrActivated,
                           live::ForceLogout, live::Unreadable> auto&) -> Change { return std::nullopt; },
        },
        event.event);
}

}  // namespace zelmo
