#include "domain/entities/chat_notice.h"

#include "core/utils/data_converters.h"

#include <cmath>

namespace zelmo {

std::optional<QString> noticeId(const Json& data, const char* key)
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    if (it->is_structured())
        return QString::fromStdString(it->dump());
    // Kept exactly, as a message keeps its own id: a number the reader could only round is
    // refused, or two ids would share one text.
    const QString text = DataConverters::castToString(*it);
    // 5.0 names chat 5 as 5 does (refused above unless below 2^53, so the cast is exact).
    if (it->is_number_float() && std::trunc(it->get<double>()) == it->get<double>())
        return QString::number(qint64(it->get<double>()));
    return text;
}

std::optional<QString> noticeChatId(const Json& data)
{
    return noticeId(data, "chat_id");
}

std::optional<QString> messageIdText(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    return DataConverters::castToString(value);
}

std::optional<MessageDeletedNotice> MessageDeletedNotice::fromJson(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    const Json& named = json::valueOrNull(data, "message_id");
    const std::optional<QString> id = messageIdText(named.is_null() ? json::valueOrNull(data, "id") : named);
    if (!id || id->isEmpty())
        return std::nullopt;
    return MessageDeletedNotice{*id};
}

BanNotice BanNotice::fromJson(const Json& data)
{
    BanNotice n;
    n.userId = noticeId(data, "user_id");
    if (data.is_object()) {
        const auto permanent = data.find("is_permanent");
        n.permanent = permanent != data.end() && permanent->is_boolean() && permanent->get<bool>();
    }
    n.reason = json::optText(data, "reason");
    n.expiresAt = json::optText(data, "expires_at");
    return n;
}

bool BanNotice::concerns(std::optional<qint64> viewerId) const
{
    return !userId || (viewerId && *userId == QString::number(*viewerId));
}

std::optional<ReactionNotice> ReactionNotice::fromJson(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    std::optional<QString> messageId = messageIdText(json::valueOrNull(data, "message_id"));
    std::optional<QString> userId = noticeId(data, "user_id");
    std::optional<QString> emoji = json::optText(data, "emoji");
    if (!messageId || !userId || !emoji || emoji->isEmpty())
        return std::nullopt;
    return ReactionNotice{std::move(*messageId), std::move(*userId), std::move(*emoji),
                          json::optText(data, "action") == QStringLiteral("remove")};
}

}  // namespace zelmo
