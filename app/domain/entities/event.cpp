/*
 * Reads an event from the server's JSON and hashes it. The event's id, its point, its creator and
 * the participant limit are required; the other counters, the flags and the status have defaults,
 * so a sparse record still reads.
 */
#include "domain/entities/event.h"

#include "core/utils/text_rules.h"
#include "domain/entities/chat.h"

namespace zelmo {

Event Event::fromJson(const Json& json)
{
    using namespace zelmo::json;
    Data e;
    e.id = requireTruncatedInt(json, "id");
    e.title = boundedText(stringOr(json, "title", QString()), kMaxNameText);
    e.description = boundedText(stringOr(json, "description", QString()), kMaxLongText);
    e.pointId = requireTruncatedInt(json, "point_id");
    e.creatorId = requireTruncatedInt(json, "creator_id");
    e.rewardPerParticipant = truncatedIntOr(json, "reward_per_participant", 0);
    e.maxParticipants = requireTruncatedInt(json, "max_participants");
    e.bankBalance = truncatedIntOr(json, "bank_balance", 0);
    e.participantsCount = truncatedIntOr(json, "participants_count", 0);
    e.participants = listOr<QString>(json, "participants", [](const Json& p) { return asString(p); });
    e.createdAt = parseDateTime(valueOrNull(json, "created_at"));
    e.startsAt = parseDateTime(valueOrNull(json, "starts_at"));
    e.endsAt = parseDateTime(valueOrNull(json, "ends_at"));
    // The same default as in Data, so a record without a status matches a freshly built event in
    // this field.
    e.status = stringOr(json, "status", QStringLiteral("upcoming"));
    e.isChatMember = boolOr(json, "is_chat_member", false);
    e.hasParticipated = boolOr(json, "has_participated", false);
    return Event(std::move(e));
}

// Each field hashed here also takes part in Data's equality. Hashing one that equality ignored
// would let equal events land under different hashes.
size_t qHash(const Event& e, size_t seed)
{
    seed = qHashMulti(seed, e.id(), e.title(), e.description(), e.pointId(), e.creatorId(), e.rewardPerParticipant(),
                      e.maxParticipants(), e.bankBalance(), e.participantsCount());
    // Each name's hash seeds the next, so the order of the participants counts, as it does when
    // lists are compared. An empty list leaves the seed as it was.
    for (const QString& p : e.participants())
        seed = qHashMulti(seed, p);
    return qHashMulti(seed, e.createdAt(), e.startsAt(), e.endsAt(), e.status(), e.isChatMember(), e.hasParticipated());
}

}  // namespace zelmo
