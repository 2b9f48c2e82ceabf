/*
 * Reads the wallet and its transactions from JSON, and makes both usable as hash keys. Ids, the
 * transaction amount and the times are required, while a missing balance, type or description
 * falls back to zero or empty text.
 */
#include "domain/entities/wallet.h"

namespace zelmo {

Wallet Wallet::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data w;
    w.userId = requireTruncatedInt(json, "user_id");
    w.balance = truncatedIntOr(json, "balance", 0);
    w.updatedAt = DateTime::parse(requireString(json, "updated_at"));
    return Wallet(w);
}

Json Wallet::toJson() const
{
    Json j = Json::object();
    j["user_id"] = d.userId;
    j["balance"] = d.balance;
    // Written as a number, whereas fromJson requires text here, so this output cannot be fed back
    // to it.
    j["updated_at"] = d.updatedAt.millisecondsSinceEpoch();
    return j;
}

Wallet Wallet::copyWith(std::optional<qint64> balance) const
{
    Data n = d;
    // Zero is a value like any other: copyWith(0) empties the balance, and only an unset argument
    // keeps the old one.
    if (balance)
        n.balance = *balance;
    return Wallet(n);
}

size_t qHash(const Wallet& wallet, size_t seed)
{
    return qHashMulti(seed, wallet.userId(), wallet.balance(), wallet.updatedAt());
}

WalletTransaction WalletTransaction::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data t;
    t.id = requireTruncatedInt(json, "id");
    t.userId = requireTruncatedInt(json, "user_id");
    t.amount = requireTruncatedInt(json, "amount");
    t.type = stringOr(json, "type", QString());
    t.description = stringOr(json, "description", QString());
    t.timestamp = DateTime::parse(requireString(json, "timestamp"));
    t.relatedEntityId = optTruncatedInt(json, "related_entity_id");
    return WalletTransaction(std::move(t));
}

size_t qHash(const WalletTransaction& t, size_t seed)
{
    // Presence is hashed beside the value, so an unset related id (false, 0) and an id of 0 (true,
    // 0) feed different input, matching operator==.
    return qHashMulti(seed, t.id(), t.userId(), t.amount(), t.type(), t.description(), t.timestamp(),
                      t.relatedEntityId().has_value(), t.relatedEntityId().value_or(0));
}

}  // namespace zelmo
