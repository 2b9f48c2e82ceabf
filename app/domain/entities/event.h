/*
 * Holds an event as a read-only wrapper round a plain Data, with two small records for the codes
 * that participants show. Data is filled first, by fromJson or by a caller, and moved into Event,
 * which has getters and no setters. To change an event, copy data(), edit the copy and build a new
 * Event from it.
 */
#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>

namespace zelmo {

// An event a point's owner holds at the point, paid from its bank of Vantles.
// A participant's short-lived code for an event and when it runs out.
struct EventQrToken {
    QString token;
    DateTime expiresAt;
};

// A participant's code scanned at an event, and the reward it paid.
struct QrActivation {
    qint64 eventId = 0;
    qint64 reward = 0;
    bool operator==(const QrActivation&) const = default;
};

class Event {
public:
    struct Data {
        qint64 id = 0;
        QString title{};
        QString description{};
        qint64 pointId = 0;
        qint64 creatorId = 0;
        qint64 rewardPerParticipant = 0;
        qint64 maxParticipants = 0;
        qint64 bankBalance = 0;
        // Read from its own key, not derived from the list below, so the two may disagree.
        qint64 participantsCount = 0;
        QStringList participants{};
        DateTime createdAt{};
        DateTime startsAt{};
        DateTime endsAt{};
        // Kept as the server's text, so a status unknown to this client is not lost.
        QString status = QStringLiteral("upcoming");
        bool isChatMember = false;
        bool hasParticipated = false;
        // A new field joins this comparison by itself, but qHash lists its fields by hand.
        bool operator==(const Data&) const = default;
    };

    Event() = default;
    explicit Event(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    // Getters returning a reference point into this event, so the result must not outlive it.
    const QString& title() const { return d.title; }
    const QString& description() const { return d.description; }
    qint64 pointId() const { return d.pointId; }
    qint64 creatorId() const { return d.creatorId; }
    qint64 rewardPerParticipant() const { return d.rewardPerParticipant; }
    qint64 maxParticipants() const { return d.maxParticipants; }
    qint64 bankBalance() const { return d.bankBalance; }
    qint64 participantsCount() const { return d.participantsCount; }
    const QStringList& participants() const { return d.participants; }
    const DateTime& createdAt() const { return d.createdAt; }
    const DateTime& startsAt() const { return d.startsAt; }
    const DateTime& endsAt() const { return d.endsAt; }
    const QString& status() const { return d.status; }
    bool isChatMember() const { return d.isChatMember; }
    bool hasParticipated() const { return d.hasParticipated; }
    const Data& data() const { return d; }

    static Event fromJson(const Json& json);

    bool operator==(const Event& o) const { return d == o.d; }

private:
    Data d;
};

size_t qHash(const Event& event, size_t seed = 0);

}  // namespace zelmo
