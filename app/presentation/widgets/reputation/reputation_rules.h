#pragma once

#include "core/time/date_time.h"
#include "domain/entities/user_listing.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace zelmo {

class AppLocalizations;

// A reputation score on the 0..200 scale (neutral 100) at a moment.
struct ReputationDataPoint {
    DateTime date;
    qint64 score = 100;
};

namespace Reputation {

inline constexpr qint64 kMin = 0;
inline constexpr qint64 kMax = 200;
inline constexpr qint64 kNeutral = 100;

qint64 limited(qint64 score);

enum class Grade { critical, bad, belowNormal, neutral, aboveNormal, good, excellent };
// The verbal grade of a raw score.
Grade grade(qint64 score);
QString gradeText(Grade grade, const AppLocalizations& l10n);

// The score's text colour: red below 60, green above 140, else dark grey.
QColor scoreColor(qint64 score);
// The value arc's colour (on the limited score): red below 60, green above 140, else mid grey.
QColor activeColor(qint64 score);
// A chart bar's colour (on the limited score): red below 60, green above 140, else light grey.
QColor barColor(qint64 score);

// The gauge drawn into a w × h box: a 240° scale clockwise from 210° (screen angles, y down).
struct GaugeGeometry {
    QPointF centre;
    qreal radius = 0;
    qreal stroke = 0;
    qreal valueSweep = 0;       // degrees, clockwise
    qreal needleAngle = 0;      // degrees
    QLineF needle;              // inner end → tip, clear of the score
    std::vector<QLineF> ticks;  // 21, along the radius
    qreal hubRadius = 0;
};
GaugeGeometry gauge(qreal width, qreal height, qint64 score);

// The bars of a chart of n points in a w × h box.
struct ChartBar {
    QRectF rect;
    QColor color;
};
struct ChartLayout {
    qreal barWidth = 0;
    qreal gap = 0;
    qreal midY = 0;
    std::vector<ChartBar> bars;
};
ChartLayout chartLayout(const QList<ReputationDataPoint>& points, qreal width, qreal height);

// The month abbreviations under a chart: one per year and month, in the order first met.
QStringList monthLabels(const QList<ReputationDataPoint>& points, const AppLocalizations& l10n);

// The daily series of the reputation page: each day's points summed, days in order, a running
// value from 100 limited to 0..200 at every step. Events without a readable date are left out.
QList<ReputationDataPoint> dailySeries(const QList<ReputationEvent>& events);

// The texts of an event row.
QString eventTypeLabel(const QString& eventType);
QString eventTitle(const ReputationEvent& event);
QString eventPointsText(qint64 points);                          // "+5 pts", "-5 pts", "0 pts" in English
QString eventTimeText(const std::optional<QString>& createdAt);  // local "HH:mm, dd.MM.yy", or empty
inline bool isGain(qint64 points)
{
    return points > 0;
}

}  // namespace Reputation

}  // namespace zelmo
