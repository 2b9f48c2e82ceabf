/*
 * Converts user accounts between JSON and the User value, and gives that value its copying and
 * hashing. Both readers share readUser, whose flag decides only whether the e-mail and the two
 * times may be missing, so a field added there is read for full accounts and cards alike. A User
 * is changed by building a new one: copyWith copies the data, replaces the given fields and wraps
 * the result.
 */
#include "domain/entities/user.h"

#include "core/utils/data_converters.h"
#include "core/utils/text_rules.h"

namespace zelmo {

namespace {

// A card (another user's public record) may leave out the e-mail and the two times.
User readUser(const Json& json, bool card)
{
    using namespace zelmo::json;
    User::Data u;
    u.id = requireInt(json, "id");
    u.email = card ? stringOr(json, "email", QString()) : requireString(json, "email");
    // The name here and the bio below are kept as boundedText returns them, each with its own
    // limit, so toJson writes that result and not the server's raw text.
    u.name = boundedText(optString(json, "name"), kMaxNameText);
    u.avatarUrl = optString(json, "avatar_url");
    u.avatarEmoji = optString(json, "avatar_emoji");
    u.avatarColor = optString(json, "avatar_color");
    u.bio = boundedText(optString(json, "bio"), kMaxLongText);
    u.status = optString(json, "status");
    u.username = optString(json, "username");
    // The fallbacks here and for the trust level repeat the defaults in Data; change both places
    // together, or a user read without these keys will differ from a default one.
    u.reputationScore = intOr(json, "reputation_score", 100);
    u.trustLevel = intOr(json, "trust_level", 3);
    u.badges = listOr<QString>(json, "badges", [](const Json& e) { return asString(e); });
    u.isVerified = boolOr(json, "is_verified", false);
    u.isLocal = boolOr(json, "is_local", false);
    u.emailVerified = boolOr(json, "email_verified", false);
    if (const Json* v = field(json, "last_violation"))
        u.lastViolation = DataConverters::castToDateTime(*v);
    // Each pair joins a key to the address of its field, so the loop writes straight into u; u
    // must not be moved before it ends.
    for (auto [key, at] : {std::pair{"created_at", &u.createdAt}, std::pair{"updated_at", &u.updatedAt}}) {
        // For a full account a missing time still reaches the converter, as null, and fails there.
        // A card skips a missing time and keeps the default, but one that is present is converted
        // and can raise.
        if (!card || field(json, key))
            *at = DataConverters::castToDateTime(valueOrNull(json, key));
    }
    u.balance = truncatedIntOr(json, "balance", 0);
    u.language = stringOr(json, "language", QStringLiteral("en"));
    return User(std::move(u));
}

}  // namespace

User User::fromJson(const Json& json)
{
    return readUser(json, false);
}

User User::fromCard(const Json& json)
{
    return readUser(json, true);
}

Json User::toJson() const
{
    // The balance is left out, so a user written here and read back with fromJson has a balance of
    // 0 whatever it was before.
    Json j = Json::object();
    j["id"] = d.id;
    j["email"] = json::str(d.email);
    j["name"] = json::str(d.name);
    j["avatar_url"] = json::str(d.avatarUrl);
    j["avatar_emoji"] = json::str(d.avatarEmoji);
    j["avatar_color"] = json::str(d.avatarColor);
    j["bio"] = json::str(d.bio);
    j["status"] = json::str(d.status);
    j["username"] = json::str(d.username);
    j["reputation_score"] = d.reputationScore;
    j["trust_level"] = d.trustLevel;
    Json badges = Json::array();
    for (const QString& b : d.badges)
        badges.push_back(json::str(b));
    j["badges"] = std::move(badges);
    j["is_verified"] = d.isVerified;
    j["is_local"] = d.isLocal;
    j["email_verified"] = d.emailVerified;
    // An unset violation is written as null, so the key is present either way.
    j["last_violation"] = d.lastViolation ? json::str(d.lastViolation->toIso8601String()) : Json(nullptr);
    j["created_at"] = json::str(d.createdAt.toIso8601String());
    j["updated_at"] = json::str(d.updatedAt.toIso8601String());
    j["language"] = json::str(d.language);
    return j;
}

User User::copyWith(const Changes& c) const
{
    Data n = d;
    // Presence decides, not content: an empty text that is given replaces the old name, while an
    // unset one keeps it.
    if (c.name)
        n.name = c.name;
    if (c.avatarEmoji)
        n.avatarEmoji = c.avatarEmoji;
    if (c.avatarColor)
        n.avatarColor = c.avatarColor;
    if (c.bio)
        n.bio = c.bio;
    if (c.language)
        n.language = *c.language;
    return User(std::move(n));
}

// Must agree with operator==: equal users need equal hashes, so only fields that take part in the
// comparison may be mixed in.
size_t qHash(const User& user, size_t seed)
{
    const User::Data& u = user.data();
    seed = qHashMulti(seed, u.id);
    seed = qHashMulti(seed, u.email);
    // Unset and empty text hash alike here, though operator== tells them apart. That costs at most
    // a collision.
    for (const auto* s : {&u.name, &u.avatarUrl, &u.avatarEmoji, &u.avatarColor, &u.bio, &u.status, &u.username})
        seed = qHashMulti(seed, s->value_or(QString()));
    seed = qHashMulti(seed, u.reputationScore);
    seed = qHashMulti(seed, u.trustLevel);
    // Badges are mixed in one after another, so their order counts, as it does in the list
    // comparison.
    for (const QString& b : u.badges)
        seed = qHashMulti(seed, b);
    seed = qHashMulti(seed, u.isVerified);
    seed = qHashMulti(seed, u.isLocal);
    seed = qHashMulti(seed, u.emailVerified);
    if (u.lastViolation)
        seed = qHashMulti(seed, *u.lastViolation);
    seed = qHashMulti(seed, u.createdAt);
    seed = qHashMulti(seed, u.updatedAt);
    seed = qHashMulti(seed, u.balance);
    return qHashMulti(seed, u.language);
}

}  // namespace zelmo
