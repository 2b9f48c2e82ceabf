/*
 * Turns a server notification in JSON into an AppNotification. The factory fills a Data record key
 * by key, mapping the type text through the name table and both dates through one date reader,
 * then moves the record into the result. Changing the read flag starts from a finished
 * notification instead: its record is copied, altered and wrapped anew, so the source object keeps
 * its value.
 */
#include "domain/entities/app_notification.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace zelmo {

NotificationType notificationTypeFromString(const QString& text)
{
    // Built once, on the first call, then searched in order with an exact, case-sensitive
    // comparison. The size must equal the number of pairs: a larger one leaves value-initialized
    // entries, whose empty name would match an empty text and return squareAttack, the enumerator
    // with value 0, instead of unknown.
    static const std::array<std::pair<QLatin1String, NotificationType>, 20> kTypes = {{
        {QLatin1String("square_attack"), NotificationType::squareAttack},
        {QLatin1String("square_captured"), NotificationType::squareCaptured},
        {QLatin1String("square_lost"), NotificationType::squareLost},
        {QLatin1String("square_defended"), NotificationType::squareDefended},
        {QLatin1String("checkin_at_point"), NotificationType::checkinAtPoint},
        {QLatin1String("daily_checkin_count"), NotificationType::dailyCheckinCount},
        {QLatin1String("point_expiring_week"), NotificationType::pointExpiringWeek},
        {QLatin1String("point_expiring_day"), NotificationType::pointExpiringDay},
        {QLatin1String("point_expiring_today"), NotificationType::pointExpiringToday},
        {QLatin1String("vantle_invite_reward"), NotificationType::vantleInviteReward},
        {QLatin1String("commission_earned"), NotificationType::commissionEarned},
        {QLatin1String("reply_in_chat"), NotificationType::replyInChat},
        {QLatin1String("reputation_increased"), NotificationType::reputationIncreased},
        {QLatin1String("reputation_can_points"), NotificationType::reputationCanPoints},
        {QLatin1String("reputation_cannot_send"), NotificationType::reputationCannotSend},
        {QLatin1String("temp_banned"), NotificationType::tempBanned},
        {QLatin1String("perm_banned"), NotificationType::permBanned},
        {QLatin1String("message_reported"), NotificationType::messageReported},
        {QLatin1String("report_confirmed"), NotificationType::reportConfirmed},
        {QLatin1String("chat_absorbed"), NotificationType::chatAbsorbed},
    }};
    for (const auto& [name, type] : kTypes)
        if (text == name)
            return type;
    return NotificationType::unknown;
}

namespace {
// The server may send more than six fraction digits; the first run is cut to six before reading.
DateTime notificationDate(const Json& value)
{
    // At least seven digits must follow the dot for a match, so ".123456" passes unchanged, while
    // ".123456789" is replaced by its captured group ".123456". What follows the digits, such as a
    // zone suffix, stays in the text for DateTime::parse.
    static const QRegularExpression kLongFraction(QStringLiteral("(\\.[0-9]{6})[0-9]+"));
    QString text = json::asString(value);
    const QRegularExpressionMatch m = kLongFraction.match(text);
    if (m.hasMatch())
        text.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1));
    return DateTime::parse(text);
}
}  // namespace

AppNotification AppNotification::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data n;
    n.id = requireTruncatedInt(json, "id");
    n.type = notificationTypeFromString(stringOr(json, "type", QString()));
    n.isRead = boolOr(json, "is_read", false);
    // created_at goes through the date reader on every call, whereas ban_until does so only when
    // its field is found; otherwise banUntil stays empty.
    n.createdAt = notificationDate(valueOrNull(json, "created_at"));
    n.chatId = optTruncatedInt(json, "chat_id");
    n.chatName = optString(json, "chat_name");
    n.messageId = optString(json, "message_id");
    n.pointId = optTruncatedInt(json, "point_id");
    n.pointName = optString(json, "point_name");
    n.amount = optTruncatedInt(json, "amount");
    n.count = optTruncatedInt(json, "count");
    n.daysLeft = optTruncatedInt(json, "days_left");
    n.reputationScore = optTruncatedInt(json, "reputation_score");
    n.actorName = optString(json, "actor_name");
    if (const Json* b = field(json, "ban_until"))
        n.banUntil = notificationDate(*b);
    n.reportId = optTruncatedInt(json, "report_id");
    n.messagePreview = optString(json, "message_preview");
    n.newChatId = optTruncatedInt(json, "new_chat_id");
    n.newChatName = optString(json, "new_chat_name");
    return AppNotification(std::move(n));
}

AppNotification AppNotification::copyWith(std::optional<bool> isRead) const
{
    Data n = d;
    // An absent argument means "keep the flag", so copyWith(std::nullopt) gives a plain copy and
    // copyWith(false) marks the copy unread.
    if (isRead)
        n.isRead = *isRead;
    return AppNotification(std::move(n));
}

}  // namespace zelmo
