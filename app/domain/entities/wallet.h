#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QString>

#include <optional>

namespace zelmo {

// The signed-in user's balance in whole Vantles.
class Wallet {
public:
    struct Data {
        qint64 userId = 0;
        qint64 balance = 0;
        DateTime updatedAt{};
        bool operator==(const Data&) const = default;
    };

    Wallet() = default;
    explicit Wallet(Data data) : d(data) {}

    qint64 userId() const { return d.userId; }
    qint64 balance() const { return d.balance; }
    const DateTime& updatedAt() const { return d.updatedAt; }
    const Data& data() const { return d; }

    // "updated_at" must be ISO-8601 text (its zone is kept).
    static Wallet fromJson(const Json& json);
    // "updated_at" as integer milliseconds (not readable by fromJson).
    Json toJson() const;
    // The update time is kept as it was.
    Wallet copyWith(std::optional<qint64> balance) const;

    bool operator==(const Wallet& o) const { return d == o.d; }

private:
    Data d;
};

size_t qHash(const Wallet& wallet, size_t seed = 0);

// One movement of the balance (income positive).
class WalletTransaction {
public:
    struct Data {
        qint64 id = 0;
        qint64 userId = 0;
        qint64 amount = 0;
        QString type{};
        QString description{};
        DateTime timestamp{};
        std::optional<qint64> relatedEntityId{};
        bool operator==(const Data&) const = default;
    };

    WalletTransaction() = default;
    explicit WalletTransaction(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    qint64 userId() const { return d.userId; }
    qint64 amount() const { return d.amount; }
    const QString& type() const { return d.type; }
    const QString& description() const { return d.description; }
    const DateTime& timestamp() const { return d.timestamp; }
    const std::optional<qint64>& relatedEntityId() const { return d.relatedEntityId; }
    const Data& data() const { return d; }

    static WalletTransaction fromJson(const Json& json);

    bool operator==(const WalletTransaction& o) const { return d == o.d; }

private:
    Data d;
};

size_t qHash(const WalletTransaction& transaction, size_t seed = 0);

}  // namespace zelmo
