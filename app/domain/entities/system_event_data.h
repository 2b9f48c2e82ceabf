#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelmo {

// One square named by a system notice (its centre).
class SystemSquare {
public:
    struct Data {
        double lat = 0.0;
        double lng = 0.0;
    };

    SystemSquare() = default;
    explicit SystemSquare(Data data) : d(data) {}

    double lat() const { return d.lat; }
    double lng() const { return d.lng; }
    const Data& data() const { return d; }

    static SystemSquare fromJson(const Json& json);

private:
    Data d;
};

// The details of a system notice, carried as JSON text in a message's metadata.
class SystemEventData {
public:
    struct Data {
        QString event{};
        std::optional<double> lat{};
        std::optional<double> lng{};
        std::optional<QString> chatColor{};
        std::optional<QList<SystemSquare>> squares{};
        std::optional<qint64> pointId{};
    };

    SystemEventData() = default;
    explicit SystemEventData(Data data) : d(std::move(data)) {}

    const QString& event() const { return d.event; }
    const std::optional<double>& lat() const { return d.lat; }
    const std::optional<double>& lng() const { return d.lng; }
    const std::optional<QString>& chatColor() const { return d.chatColor; }
    const std::optional<QList<SystemSquare>>& squares() const { return d.squares; }
    const std::optional<qint64>& pointId() const { return d.pointId; }
    const Data& data() const { return d; }

    // Nothing for absent text or anything unreadable; never raises.
    static std::optional<SystemEventData> tryParse(const std::optional<QString>& metadata);
    static SystemEventData fromJson(const Json& json);
    // Coordinates and at least one square are present and the event is one that has a map.
    bool hasMap() const;
    // The event is one after which its chat's squares are different (claimed, upgraded,
    // attacked, captured, lost, defended).
    bool changesTerritory() const;

private:
    Data d;
};

}  // namespace zelmo
