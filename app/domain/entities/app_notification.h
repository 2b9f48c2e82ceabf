/*
 * Defines a notification as a record of plain fields behind read-only getters, together with the
 * list of kinds it can have. Server JSON enters through the static factory, which fills the nested
 * Data and hands it to the constructor. One record serves every kind, so details that belong to
 * certain kinds are optionals, and a reader has to test them before use. There are no setters: a
 * changed read flag comes back as a new object.
 */
#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QString>

#include <optional>

namespace zelmo {

// A new kind needs an enumerator here and a pair in the table of notificationTypeFromString; with
// the enumerator alone, its server text still maps to unknown.
enum class NotificationType {
    squareAttack,
    squareCaptured,
    squareLost,
    squareDefended,
    checkinAtPoint,
    dailyCheckinCount,
    pointExpiringWeek,
    pointExpiringDay,
    pointExpiringToday,
    vantleInviteReward,
    commissionEarned,
    replyInChat,
    reputationIncreased,
    reputationCanPoints,
    reputationCannotSend,
    tempBanned,
    permBanned,
    messageReported,
    reportConfirmed,
    chatAbsorbed,
    unknown,
};

// Exact server texts ("square_attack" …); anything else, the empty text included, is unknown.
NotificationType notificationTypeFromString(const QString& text);

// One in-app notification kept by the server for the signed-in user. Times keep the zone of
// their text. No value equality: entries are told apart by id where needed.
class AppNotification {
public:
    // Empty optionals keep "not sent" apart from a real zero: daysLeft holding 0 differs from
    // daysLeft without a value. The defaults describe an unread notification of unknown type with
    // id 0.
    struct Data {
        qint64 id = 0;
        NotificationType type = NotificationType::unknown;
        bool isRead = false;
        DateTime createdAt{};
        std::optional<qint64> chatId{};
        std::optional<QString> chatName{};
        std::optional<QString> messageId{};
        std::optional<qint64> pointId{};
        std::optional<QString> pointName{};
        std::optional<qint64> amount{};
        std::optional<qint64> count{};
        std::optional<qint64> daysLeft{};
        std::optional<qint64> reputationScore{};
        std::optional<QString> actorName{};
        std::optional<DateTime> banUntil{};
        std::optional<qint64> reportId{};
        std::optional<QString> messagePreview{};
        std::optional<qint64> newChatId{};
        std::optional<QString> newChatName{};
    };

    AppNotification() = default;
    // Takes the record by value and moves it in, so a caller that passes std::move(data), as
    // fromJson does, avoids copying the strings.
    explicit AppNotification(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    NotificationType type() const { return d.type; }
    bool isRead() const { return d.isRead; }
    const DateTime& createdAt() const { return d.createdAt; }
    const std::optional<qint64>& chatId() const { return d.chatId; }
    const std::optional<QString>& chatName() const { return d.chatName; }
    const std::optional<QString>& messageId() const { return d.messageId; }
    const std::optional<qint64>& pointId() const { return d.pointId; }
    const std::optional<QString>& pointName() const { return d.pointName; }
    const std::optional<qint64>& amount() const { return d.amount; }
    const std::optional<qint64>& count() const { return d.count; }
    const std::optional<qint64>& daysLeft() const { return d.daysLeft; }
    const std::optional<qint64>& reputationScore() const { return d.reputationScore; }
    const std::optional<QString>& actorName() const { return d.actorName; }
    const std::optional<DateTime>& banUntil() const { return d.banUntil; }
    const std::optional<qint64>& reportId() const { return d.reportId; }
    const std::optional<QString>& messagePreview() const { return d.messagePreview; }
    const std::optional<qint64>& newChatId() const { return d.newChatId; }
    const std::optional<QString>& newChatName() const { return d.newChatName; }
    // Like the getters above that return references, this one points into the object and must not
    // outlive it.
    const Data& data() const { return d; }

    static AppNotification fromJson(const Json& json);
    // The same notification with the given read flag.
    AppNotification copyWith(std::optional<bool> isRead) const;

private:
    Data d;
};

}  // namespace zelmo
