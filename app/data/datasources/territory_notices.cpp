#include "data/datasources/territory_notices.h"

#include "core/json/json.h"
#include "data/datasources/socket_data_source.h"
#include "domain/entities/system_event_data.h"

#include <QStringList>

namespace zelmo {

namespace {

// A chat id as frames carry it: a whole number or the text of one.
std::optional<qint64> chatIdOf(const Json& data, const char* key)
{
    return data.is_object() && data.contains(key) ? json::looseInteger(data[key], json::SurroundingSpace::Refused)
                                                   : std::nullopt;
}

}  // namespace

std::optional<TerritoryChange> territoryChangeIn(const SocketEvent& event)
{
    if (!event.type)
        return std::nullopt;
    const QString& type = *event.type;
    const Json& data = event.data;
    if (type == QLatin1String("new_notification")) {
        static const QStringList kinds{QStringLiteral("square_attack"), QStringLiteral("square_defended"),
                                       QStringLiteral("square_captured"), QStringLiteral("square_lost"),
                                       QStringLiteral("chat_absorbed")};
        const std::optional<QString> kind = json::optText(data, "type");
        const std::optional<qint64> chat = chatIdOf(data, "chat_id");
        if (!kind || !kinds.contains(*kind) || !chat)
            return std::nullopt;
        TerritoryChange change{{*chat}};
        if (*kind == QLatin1String("chat_absorbed")) {
            change.chatGone = true;
            if (const auto winner = chatIdOf(data, "new_chat_id"))
                change.chatIds.append(*winner);
        }
        return change;
    }
    if (type == QLatin1String("chat_deleted")) {
        const std::optional<qint64> chat = chatIdOf(data, "chat_id");
        if (!chat)
            return std::nullopt;
        TerritoryChange change{{*chat}};
        change.chatGone = true;
        return change;
    }
    if (type == QLatin1String("new_message") && json::optText(data, "type") == QStringLiteral("system")) {
        static const QStringList events{QStringLiteral("square_added"),   QStringLiteral("square_upgraded"),
                                        QStringLiteral("square_attacked"), QStringLiteral("attack_won"),
                                        QStringLiteral("square_lost"),    QStringLiteral("attack_defended")};
        const std::optional<qint64> chat = chatIdOf(data, "chat_id");
        std::optional<QString> metadata = json::optText(data, "metadata");
        if (!metadata && data.is_object() && data.contains("metadata") && data["metadata"].is_object())
            metadata = QString::fromStdString(data["metadata"].dump());
        const std::optional<SystemEventData> notice = SystemEventData::tryParse(metadata);
        if (!chat || !notice || !events.contains(notice->event()))
            return std::nullopt;
        TerritoryChange change{{*chat}};
        change.lat = notice->lat();
        change.lng = notice->lng();
        return change;
    }
    return std::nullopt;
}

}  // namespace zelmo
