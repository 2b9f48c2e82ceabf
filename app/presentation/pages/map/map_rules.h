#pragma once

// The world map's rules as plain functions: the square grid, clustering, badges, the search
// filter and which camera events reload the map.

#include "domain/entities/chat.h"
#include "domain/entities/point.h"
#include "presentation/widgets/map/map_layers.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>

#include <optional>

namespace zelmo {

namespace mapgrid {
inline constexpr double kHalfCell = 0.005;
inline constexpr double kMatchTolerance = 0.001;

// The centre of the 0.01° cell holding a coordinate: ceil(v × 100) / 100 − 0.005. A value that is
// exactly a multiple of 0.01 belongs to the cell below it.
double cellCenter(double value);
LatLng snapToCell(const LatLng& position);
// South-west, north-west, north-east, south-east corners of the cell around a centre.
QVector<LatLng> cellPolygon(const LatLng& center);
// Whether one of the chat's squares, snapped to its cell, is the cell of `center`.
bool chatHasCell(const Chat& chat, const LatLng& center);
// The rectangle the map asks the server for: the view grown by half a cell on each side, so a
// server that answers by square centres still returns every square partly in view.
LatLngBounds squareQueryBounds(const LatLngBounds& view);
}  // namespace mapgrid

// The first chat (in list order) that owns the cell of a position, with that cell's centre.
struct ChatAtPosition {
    Chat chat;
    LatLng cellCenter;
};
std::optional<ChatAtPosition> findChatAt(const QList<Chat>& chats, const LatLng& position);
// The chats of `candidates` whose ids are among the user's chats, and the rest, both in order.
struct CheckinCandidates {
    QList<Chat> members;
    QList<Chat> others;
};
CheckinCandidates splitByMembership(const QList<Chat>& candidates, const QList<Chat>& userChats);

// Points close together on screen are drawn as one numbered badge below this zoom.
inline constexpr double kClusterMaxZoom = 14.0;
// The side in degrees of a cluster cell: the width of 50 screen pixels at the zoom.
double clusterCellDegrees(double zoom);

struct PointCluster {
    QList<Point> points;  // at least one
    double latitude = 0;
    double longitude = 0;
    int count() const { return int(points.size()); }
    bool isCluster() const { return points.size() > 1; }
};
// One cluster per point from zoom 14; below it points share a cluster when they fall into the
// same cell (longitude first, floor also for negative values), placed at their mean position.
// Clusters keep the order of their first point.
QList<PointCluster> computeClusters(const QList<Point>& points, double zoom);
// What a tap on a cluster shows: its points' rectangle widened by half a grid cell.
LatLngBounds clusterFitBounds(const PointCluster& cluster);

// The round badge of a cluster: 40 px up to 9 points, 50 up to 99, 60 above; "99+" above 99.
int clusterBadgeDiameter(int count);
QString clusterBadgeText(int count);
// A cluster takes its first point's colour; unreadable text gives the app's blue (AppColors::seed).
QColor clusterBadgeColor(const PointCluster& cluster);
// A chat's squares are drawn in its colour; unreadable text gives AppColors::defaultChat.
QColor chatSquareColor(const QString& colorText);

// The search field: an optional "#tag" (the first one, lower case) and the rest as a name filter.
struct PointSearch {
    std::optional<QString> tag;
    QString text;  // lower case; empty = any name
    bool isEmpty() const { return !tag && text.isEmpty(); }
};
PointSearch parsePointSearch(const QString& query);
bool pointMatches(const Point& point, const PointSearch& search);
QList<Point> filterPoints(const QList<Point>& points, const QString& query);

// Camera events after which the shown area is reloaded (once the camera has been still for a
// while): moves of every kind, including wheel and double-click zoom and flings, not rotation.
bool reloadsAfter(const MapEvent& event);

}  // namespace zelmo
