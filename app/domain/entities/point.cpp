/*
 * Converts points, and the answers about placing and pricing them, from JSON to values, and points
 * back to JSON. Point::fromJson fills a fresh Data that the constructor then shares as read-only,
 * and toJson writes from that Data; contacts are handed to PointContact in both directions. A
 * changed favourite goes through copyWith, which builds a new point and leaves existing copies
 * alone. The two answer types are only read, starting from their defaults so that a partial answer
 * still gives costs.
 */
#include "domain/entities/point.h"

#include "core/utils/text_rules.h"
#include "domain/entities/chat.h"

namespace zelmo {

PointContact PointContact::fromJson(const Json& json)
{
    using namespace zelmo::json;
    // A contact needs its type and value, while a missing label becomes the empty string.
    Data c;
    c.type = requireString(json, "type");
    c.value = requireString(json, "value");
    c.label = stringOr(json, "label", QString());
    return PointContact(std::move(c));
}

Json PointContact::toJson() const
{
    Json j = Json::object();
    j["type"] = json::str(d.type);
    j["value"] = json::str(d.value);
    j["label"] = json::str(d.label);
    return j;
}

Point Point::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data p;
    p.id = requireInt(json, "id");
    p.name = boundedText(requireString(json, "name"), kMaxNameText);
    p.description = boundedText(requireString(json, "description"), kMaxLongText);
    // A fallback given here overwrites the default in Data, so the two must stay equal ("custom",
    // "📍", "#FF5722", "active", a monthly cost of 1); otherwise a point read without the key would
    // differ from a default one.
    p.category = stringOr(json, "category", QStringLiteral("custom"));
    p.imageUrl = optString(json, "image_url");
    p.latitude = requireDouble(json, "latitude");
    p.longitude = requireDouble(json, "longitude");
    p.chatId = requireInt(json, "chat_id");
    p.ownerId = requireInt(json, "owner_id");
    p.username = optString(json, "username");
    p.rating = doubleOr(json, "rating", 0.0);
    p.checkinCount = intOr(json, "checkin_count", 0);
    p.contacts = listOr<PointContact>(json, "contacts", [](const Json& e) { return PointContact::fromJson(e); });
    // Parsed even when the key is missing, as a null value; placed_at is treated alike, whereas a
    // missing expires_at is skipped and leaves the optional empty.
    p.createdAt = parseDateTime(valueOrNull(json, "created_at"));
    if (const Json* e = field(json, "expires_at"))
        p.expiresAt = parseDateTime(*e);
    p.emoji = stringOr(json, "emoji", QStringLiteral("📍"));
    p.color = stringOr(json, "color", QStringLiteral("#FF5722"));
    p.phone = optString(json, "phone");
    p.website = optString(json, "website");
    p.workingHours = optString(json, "working_hours");
    p.autoRenew = boolOr(json, "auto_renew", false);
    p.monthlyCost = intOr(json, "monthly_cost", 1);
    p.renewalCost = optInt(json, "renewal_cost");
    p.daysUntilDeletion = optInt(json, "days_until_deletion");
    p.placedAt = parseDateTime(valueOrNull(json, "placed_at"));
    p.status = stringOr(json, "status", QStringLiteral("active"));
    p.tags = listOr<QString>(json, "tags", [](const Json& e) { return displayText(e); });
    // The nested summary is flattened into four separate fields, which toJson nests again under
    // the same keys.
    if (const Json* c = field(json, "chat")) {
        const Json& chat = asObject(*c);
        p.chatName = optString(chat, "name");
        p.chatIcon = optString(chat, "icon");
        p.chatColor = optString(chat, "color");
        p.chatUsername = optString(chat, "username");
    }
    p.isFavorited = boolOr(json, "is_favorited", false);
    p.favoritesCount = intOr(json, "favorites_count", 0);
    return Point(std::move(p));
}

Json Point::toJson() const
{
    Json j = Json::object();
    j["id"] = d->id;
    j["name"] = json::str(d->name);
    j["description"] = json::str(d->description);
    j["category"] = json::str(d->category);
    j["image_url"] = json::str(d->imageUrl);
    j["latitude"] = d->latitude;
    j["longitude"] = d->longitude;
    j["chat_id"] = d->chatId;
    j["owner_id"] = d->ownerId;
    j["username"] = json::str(d->username);
    j["rating"] = d->rating;
    j["checkin_count"] = d->checkinCount;
    // Starts as an explicit array so that a point without contacts writes [] and not null; the
    // tags below do the same.
    Json contacts = Json::array();
    for (const PointContact& c : d->contacts)
        contacts.push_back(c.toJson());
    j["contacts"] = std::move(contacts);
    j["created_at"] = d->createdAt.millisecondsSinceEpoch();
    // Both branches are wrapped in Json because the conditional operator needs a common type for a
    // number and a null.
    j["expires_at"] = d->expiresAt ? Json(d->expiresAt->millisecondsSinceEpoch()) : Json(nullptr);
    j["emoji"] = json::str(d->emoji);
    j["color"] = json::str(d->color);
    j["phone"] = json::str(d->phone);
    j["website"] = json::str(d->website);
    j["working_hours"] = json::str(d->workingHours);
    j["auto_renew"] = d->autoRenew;
    j["monthly_cost"] = d->monthlyCost;
    j["placed_at"] = d->placedAt.millisecondsSinceEpoch();
    j["status"] = json::str(d->status);
    Json tags = Json::array();
    for (const QString& t : d->tags)
        tags.push_back(json::str(t));
    j["tags"] = std::move(tags);
    // Kept for the store and map cache: the details page shows them after a reload.
    j["renewal_cost"] = json::opt(d->renewalCost);
    j["days_until_deletion"] = json::opt(d->daysUntilDeletion);
    // One known field is enough to write the object: a point with only a chat name still keeps it
    // through the store.
    if (d->chatName || d->chatIcon || d->chatColor || d->chatUsername) {
        Json chat = Json::object();
        chat["name"] = json::str(d->chatName);
        chat["icon"] = json::str(d->chatIcon);
        chat["color"] = json::str(d->chatColor);
        chat["username"] = json::str(d->chatUsername);
        j["chat"] = std::move(chat);
    } else {
        j["chat"] = nullptr;
    }
    j["is_favorited"] = d->isFavorited;
    j["favorites_count"] = d->favoritesCount;
    return j;
}

Point Point::copyWith(std::optional<bool> isFavorited, std::optional<qint64> favoritesCount) const
{
    // Works on a full copy because the shared data is const and other points may hold it.
    Data n = *d;
    // Tests whether a value was given, not what it is, so false and a count of 0 do replace the
    // old ones.
    if (isFavorited)
        n.isFavorited = *isFavorited;
    if (favoritesCount)
        n.favoritesCount = *favoritesCount;
    return Point(std::move(n));
}

// Covers every field that operator== compares, so equal points hash equally; a new field in Data
// belongs here too. The favourite flag and count are included, so a point changed by copyWith is a
// different key from its original.
size_t qHash(const Point& point, size_t seed)
{
    const Point::Data& p = point.data();
    // An absent optional hashes like an empty text, and further down an absent cost like 0. Such
    // points merely share a hash, and operator== still tells them apart.
    seed = qHashMulti(seed, p.id, p.name, p.description, p.category, p.imageUrl.value_or(QString()), p.latitude,
                      p.longitude, p.chatId, p.ownerId, p.username.value_or(QString()), p.rating, p.checkinCount);
    for (const PointContact& c : p.contacts)
        seed = qHashMulti(seed, c.type(), c.value(), c.label());
    seed = qHashMulti(seed, p.createdAt, p.expiresAt.value_or(DateTime()), p.emoji, p.color,
                      p.phone.value_or(QString()), p.website.value_or(QString()), p.workingHours.value_or(QString()),
                      p.autoRenew, p.monthlyCost, p.renewalCost.value_or(0), p.daysUntilDeletion.value_or(0));
    seed = qHashMulti(seed, p.placedAt, p.chatName.value_or(QString()), p.chatIcon.value_or(QString()),
                      p.chatColor.value_or(QString()), p.chatUsername.value_or(QString()), p.status);
    for (const QString& t : p.tags)
        seed = qHashMulti(seed, t);
    return qHashMulti(seed, p.isFavorited, p.favoritesCount);
}

const std::shared_ptr<const Point::Data>& Point::emptyData()
{
    // Built once on first use and shared by all default points, so creating one allocates nothing
    // further and comparing two of them ends at the pointer check.
    static const std::shared_ptr<const Data> empty = std::make_shared<const Data>();
    return empty;
}

PointPlacement PointPlacement::fromJson(const Json& json)
{
    PointPlacement p;
    // Before :: only namespaces and types are looked up, so json::field reaches the namespace
    // despite the parameter of the same name.
    const Json* allowed = json::field(json, "allowed");
    // Only a real JSON true allows the placement: a missing key, the text "true" or the number 1
    // all count as a refusal. The kind is tested before get<bool>, which would throw on another
    // kind.
    p.allowed = allowed && allowed->is_boolean() && allowed->get<bool>();
    const Json* reason = json::field(json, "reason");
    p.reason = reason && reason->is_string() ? json::asString(*reason) : QString();
    // On a refusal the costs are not looked at, so a malformed one cannot throw and hide the
    // reason. When allowed, {"allowed": true, "base_cost": 5} gives level 1, base cost 5 and
    // commission 0.
    if (p.allowed) {
        if (const Json* level = json::field(json, "square_level"))
            p.squareLevel = json::asTruncatedInt(*level);
        if (const Json* base = json::field(json, "base_cost"))
            p.baseCost = json::asTruncatedInt(*base);
        if (const Json* fee = json::field(json, "chat_commission"))
            p.chatCommission = json::asTruncatedInt(*fee);
    }
    return p;
}

PointBaseCost PointBaseCost::fromJson(const Json& json)
{
    PointBaseCost c;
    if (!json.is_object())
        return c;
    // Each cost is read on its own: with only a chat_commission of 2, the base cost stays 1.
    if (const Json* base = json::field(json, "base_cost"))
        c.baseCost = json::asTruncatedInt(*base);
    if (const Json* fee = json::field(json, "chat_commission"))
        c.chatCommission = json::asTruncatedInt(*fee);
    return c;
}

}  // namespace zelmo
