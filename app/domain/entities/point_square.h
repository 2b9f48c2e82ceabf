#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmo {

// One owned square as the map lists it, where a point can be placed.
struct PointSquareData {
    double latitude = 0, longitude = 0;
    qint64 level = 1;
    qint64 chatId = 0;
    QString chatColor = QStringLiteral("#2196F3");
    QString chatName;
    static PointSquareData fromJson(const Json& json);
};

// A point as its creator sends it to be placed on the map.
struct NewPoint {
    QString name, description, emoji, color;
    std::optional<QString> phone, website;
    QString workingHours;
    double latitude = 0, longitude = 0;
    QString chatId;
    bool autoRenew = false;
    QList<Json> contacts;
    QStringList tags;
};

// A point's editable fields as its owner saves them; every field is sent, an empty phone,
// website or working hours clears it.
struct PointUpdate {
    QString name, description, emoji, color, workingHours, phone, website;
    bool autoRenew = false;
    QStringList tags;
    bool operator==(const PointUpdate&) const = default;
};

}  // namespace zelmo
