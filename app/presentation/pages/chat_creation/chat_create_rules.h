#pragma once

#include "domain/entities/geo_point.h"
#include "domain/entities/square_check.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace zelmo {

// The square offered for the new chat: the first central one, else the first; none when empty.
std::optional<SquareInfo> proposedSquare(const QList<SquareInfo>& squares);

// The squares of a check that lie on the world (isOnTheWorld), in order; one without four
// corners stays, for creation to refuse.
QList<SquareInfo> squaresOnTheWorld(const QList<SquareInfo>& squares);

// Whether the square a tap falls in (0.01° cells, the longitude already wrapped) lies on the world.
bool tappedSquareIsOnTheWorld(double latitude, double longitude);

// Where the chat's point goes: the mean of the square's four corners. A square that does not
// have exactly four corners raises StateError instead of giving a wrong point.
GeoPoint chatPointOf(const SquareInfo& square);

// The area the nearby chats are asked for: the visible span per axis, or the centre ± 0.01°
// when the span is under 0.02°. Returns (north-east, south-west).
std::pair<GeoPoint, GeoPoint> nearbyChatsQueryBounds(double north, double south, double east, double west,
                                                     const GeoPoint& center);

// The create button is enabled: a name, a checked square that is free, no request running.
bool canCreateChat(const QString& nameText, const QList<SquareInfo>& squares, bool loading);

// The name field's error, untrimmed: empty → "required", over 30 UTF-16 units → "too long".
enum class ChatNameProblem { none, required, tooLong };
inline constexpr int kChatNameMaxLength = 30;
ChatNameProblem chatCreationNameProblem(const QString& text);

// The colours the creation form offers, in order.
const QStringList& chatCreationColors();

}  // namespace zelmo
