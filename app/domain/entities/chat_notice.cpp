/*
 * Turns loosely shaped notices into typed values. The id readers all end in idOrNone, which
 * decides between "names nothing" and a refused notice. Deletions and reactions give no value when
 * a needed part is missing, while a ban keeps whatever could be read.
 */
#include "domain/entities/chat_notice.h"

#include "core/errors/value_errors.h"
#include "core/utils/data_converters.h"

#include <cmath>

namespace zelmo {

namespace {
// Only a text or an integer (5.0 names chat 5 as 5 does) names anything: a list, an object, true
// or 1.5 names nothing, rather than a row keyed by its printed form. A number the reader could
// only round raises: the notice is refused rather than read as naming nothing.
std::optional<QString> idOrNone(const Json& value)
{
    // The bound is 2^53, past which a double skips integers: 9007199254740993 would read as
    // 9007199254740992. This call stands outside the try so that its FormatException reaches the
    // caller instead of becoming "no id".
    if (value.is_number_float() && std::abs(value.get<double>()) >= 9007199254740992.0)
        return DataConverters::castToId(value);
    try {
        return DataConverters::castToId(value);
    } catch (const FormatException&) {
        return std::nullopt;
    }
}
}  // namespace

std::optional<QString> noticeId(const Json& data, const char* key)
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return std::nullopt;
    return idOrNone(*it);
}

std::optional<QString> noticeChatId(const Json& data)
{
    return noticeId(data, "chat_id");
}

std::optional<QString> messageIdText(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    return idOrNone(value);
}

std::optional<MessageDeletedNotice> MessageDeletedNotice::fromJson(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    const Json& named = json::valueOrNull(data, "message_id");
    // "id" is consulted only when "message_id" is missing or null. A list under "message_id" names
    // nothing, even with a good "id" beside it.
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
    // Ids are compared as text, so "7" matches viewer 7. Without a viewer id, only a notice that
    // names no one concerns them.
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
    // A missing or different action counts as a reaction given.
    return ReactionNotice{std::move(*messageId), std::move(*userId), std::move(*emoji),
                          json::optText(data, "action") == QStringLiteral("remove")};
}

}  // namespace zelmo
