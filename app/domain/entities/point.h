#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelmo {

// One contact line of a point: "phone", "website", "social" or another kind.
class PointContact {
public:
    struct Data {
        QString type{};
        QString value{};
        QString label{};
        bool operator==(const Data&) const = default;
    };

    PointContact() = default;
    explicit PointContact(Data data) : d(std::move(data)) {}

    const QString& type() const { return d.type; }
    const QString& value() const { return d.value; }
    const QString& label() const { return d.label; }
    const Data& data() const { return d; }

    static PointContact fromJson(const Json& json);
    Json toJson() const;

    bool operator==(const PointContact& o) const { return d == o.d; }

private:
    Data d;
};

// A business point placed on the map inside a chat's territory. fromJson reads the server's form
// (ISO-8601 times, the owning chat's summary) and the stored form (integer milliseconds).
class Point {
public:
    struct Data {
        qint64 id = 0;
        QString name{};
        QString description{};
        QString category = QStringLiteral("custom");
        std::optional<QString> imageUrl{};
        double latitude = 0.0;
        double longitude = 0.0;
        qint64 chatId = 0;
        qint64 ownerId = 0;
        std::optional<QString> username{};
        double rating = 0.0;
        qint64 checkinCount = 0;
        QList<PointContact> contacts{};
        DateTime createdAt{};
        std::optional<DateTime> expiresAt{};
        QString emoji = QStringLiteral("📍");
        QString color = QStringLiteral("#FF5722");
        std::optional<QString> phone{};
        std::optional<QString> website{};
        std::optional<QString> workingHours{};
        bool autoRenew = false;
        qint64 monthlyCost = 1;
        std::optional<qint64> renewalCost{};
        std::optional<qint64> daysUntilDeletion{};
        DateTime placedAt{};
        std::optional<QString> chatName{};
        std::optional<QString> chatIcon{};
        std::optional<QString> chatColor{};
        std::optional<QString> chatUsername{};
        QString status = QStringLiteral("active");
        QStringList tags{};
        bool isFavorited = false;
        qint64 favoritesCount = 0;
        bool operator==(const Data&) const = default;
    };

    // An empty value; copies share their data, so lists of values copy pointers.
    Point() : d(emptyData()) {}
    explicit Point(Data data) : d(std::make_shared<const Data>(std::move(data))) {}
    // Copied, never moved from: a moved-from value stays readable.
    Point(const Point&) = default;
    Point& operator=(const Point&) = default;

    qint64 id() const { return d->id; }
    const QString& name() const { return d->name; }
    const QString& description() const { return d->description; }
    const QString& category() const { return d->category; }
    const std::optional<QString>& imageUrl() const { return d->imageUrl; }
    double latitude() const { return d->latitude; }
    double longitude() const { return d->longitude; }
    qint64 chatId() const { return d->chatId; }
    qint64 ownerId() const { return d->ownerId; }
    const std::optional<QString>& username() const { return d->username; }
    double rating() const { return d->rating; }
    qint64 checkinCount() const { return d->checkinCount; }
    const QList<PointContact>& contacts() const { return d->contacts; }
    const DateTime& createdAt() const { return d->createdAt; }
    const std::optional<DateTime>& expiresAt() const { return d->expiresAt; }
    const QString& emoji() const { return d->emoji; }
    const QString& color() const { return d->color; }
    const std::optional<QString>& phone() const { return d->phone; }
    const std::optional<QString>& website() const { return d->website; }
    const std::optional<QString>& workingHours() const { return d->workingHours; }
    bool autoRenew() const { return d->autoRenew; }
    qint64 monthlyCost() const { return d->monthlyCost; }
    const std::optional<qint64>& renewalCost() const { return d->renewalCost; }
    const std::optional<qint64>& daysUntilDeletion() const { return d->daysUntilDeletion; }
    const DateTime& placedAt() const { return d->placedAt; }
    const std::optional<QString>& chatName() const { return d->chatName; }
    const std::optional<QString>& chatIcon() const { return d->chatIcon; }
    const std::optional<QString>& chatColor() const { return d->chatColor; }
    const std::optional<QString>& chatUsername() const { return d->chatUsername; }
    const QString& status() const { return d->status; }
    const QStringList& tags() const { return d->tags; }
    bool isFavorited() const { return d->isFavorited; }
    qint64 favoritesCount() const { return d->favoritesCount; }
    const Data& data() const { return *d; }

    static Point fromJson(const Json& json);
    // The stored form: the 25 wire keys, then the renewal data, the chat summary ("chat", null when
    // nothing is known) and the favourite flag and count, so the store round trip keeps them.
    Json toJson() const;
    // Each given value replaces its field.
    Point copyWith(std::optional<bool> isFavorited, std::optional<qint64> favoritesCount = std::nullopt) const;

    bool operator==(const Point& o) const { return d == o.d || *d == *o.d; }

private:
    static const std::shared_ptr<const Data>& emptyData();

    std::shared_ptr<const Data> d;
};

size_t qHash(const Point& point, size_t seed = 0);

// The server's answer to "may a point stand here?": why not, or what it costs there.
struct PointPlacement {
    bool allowed = false;
    QString reason;
    // Read only when allowed; a cost of the wrong type throws, as the entity readers do.
    qint64 squareLevel = 1;
    qint64 baseCost = 1;
    qint64 chatCommission = 0;
    static PointPlacement fromJson(const Json& json);
};

// A favourite toggle's answer: the point's new flag and count, each missing when the answer
// lacks it or holds the wrong kind of value.
struct FavoriteToggle {
    std::optional<bool> favorite;
    std::optional<qint64> count;
};

// A point's monthly base cost and the chat's commission on it; a non-object gives the defaults.
struct PointBaseCost {
    qint64 baseCost = 1;
    qint64 chatCommission = 0;
    static PointBaseCost fromJson(const Json& json);
};

}  // namespace zelmo
