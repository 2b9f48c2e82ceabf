/*
 * Turns reputation scores and events into what the widgets show: grades, colours, texts, and gauge
 * and chart geometry. The functions keep no state between calls and draw nothing. Events pass
 * through the daily series first, whose points then feed the chart bars and month labels. Gauge,
 * bars and series all limit scores to the same range, so out-of-range input ends at an edge.
 */
#include "presentation/widgets/reputation/reputation_rules.h"

#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"

#include <QDate>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zelmo::Reputation {

namespace {

// Angles are in degrees, and as y grows downwards in widget coordinates, larger angles go
// clockwise on screen.
QPointF onCircle(QPointF centre, qreal distance, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(distance * std::cos(a), distance * std::sin(a));
}

}  // namespace

qint64 limited(qint64 score)
{
    return std::clamp(score, kMin, kMax);
}

// The checks run upwards and each relies on the earlier ones having failed. The neutral band
// includes both its ends: 80 and 120 are neutral, 79 is below normal and 121 above. Scores are not
// limited here, so extreme values simply get the outermost grades.
Grade grade(qint64 score)
{
    if (score < 40)
        return Grade::critical;
    if (score < 60)
        return Grade::bad;
    if (score < 80)
        return Grade::belowNormal;
    if (score <= 120)
        return Grade::neutral;
    if (score <= 140)
        return Grade::aboveNormal;
    if (score <= 170)
        return Grade::good;
    return Grade::excellent;
}

QString gradeText(Grade g, const AppLocalizations& l10n)
{
    switch (g) {
    case Grade::critical: return l10n.reputationCritical();
    case Grade::bad: return l10n.reputationBad();
    case Grade::belowNormal: return l10n.reputationBelowNormal();
    case Grade::neutral: return l10n.reputationNeutral();
    case Grade::aboveNormal: return l10n.reputationAboveNormal();
    case Grade::good: return l10n.reputationGood();
    case Grade::excellent: break;
    }
    return l10n.reputationExcellent();
}

// Red covers the two lowest grades and green the two highest, so these limits must move together
// with those in grade(). The two functions below use the same limits and differ only in the grey
// between them.
QColor scoreColor(qint64 score)
{
    if (score < 60)
        return AppColors::red600;
    if (score > 140)
        return AppColors::green600;
    return AppColors::greyDarker;
}

QColor activeColor(qint64 score)
{
    if (score < 60)
        return AppColors::red600;
    if (score > 140)
        return AppColors::green600;
    return AppColors::grey;
}

QColor barColor(qint64 score)
{
    if (score < 60)
        return AppColors::red600;
    if (score > 140)
        return AppColors::green600;
    return AppColors::greyMedium;
}

GaugeGeometry gauge(qreal width, qreal height, qint64 score)
{
    GaugeGeometry g;
    g.centre = QPointF(width / 2, height / 2);
    g.radius = 0.42 * width;
    g.stroke = 0.1 * width;
    // The division must be done in floating point; integers would give 0 for every score below the
    // maximum.
    const qreal f = qreal(limited(score)) / kMax;
    g.valueSweep = 240 * f;
    g.needleAngle = 210 + 240 * f;
    const qreal length = g.radius - 4;
    // A pointer inside the ring: it stops short of the centre, where the score and grade stand.
    g.needle = QLineF(onCircle(g.centre, 0.62 * g.radius, g.needleAngle), onCircle(g.centre, length, g.needleAngle));
    // Twenty steps of 12 degrees span the same 240 as the full sweep, so the last of the 21 ticks
    // meets the needle at the maximum score. Each tick sticks out 2 px on both sides of the ring:
    // at width 200 it runs from 72 to 96 from the centre.
    for (int i = 0; i <= 20; ++i) {
        const qreal a = 210 + 12 * i;
        g.ticks.emplace_back(onCircle(g.centre, g.radius - g.stroke / 2 - 2, a),
                             onCircle(g.centre, g.radius + g.stroke / 2 + 2, a));
    }
    g.hubRadius = 0.055 * width;
    return g;
}

ChartLayout chartLayout(const QList<ReputationDataPoint>& points, qreal width, qreal height)
{
    ChartLayout c;
    c.midY = height / 2;
    // Without points there is only the mid line, and returning here avoids dividing by zero.
    const qsizetype n = points.size();
    if (n == 0)
        return c;
    const qreal slot = width / qreal(n);
    // Bars take the whole slot up to 6 px, and the gap gets at most 2 px of what is left. Thirty
    // points over 300 px have slots of 10, so bars of 6 and gaps of 2 advance by 8 and leave the
    // right side empty; a hundred points fill the width with 3 px bars and no gaps.
    c.barWidth = std::clamp<qreal>(slot, 1, 6);
    c.gap = std::clamp<qreal>(slot - c.barWidth, 0, 2);
    c.bars.reserve(size_t(n));
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 v = limited(points[i].score);
        const qreal x = qreal(i) * (c.barWidth + c.gap);
        const qreal y = (1 - qreal(v) / kMax) * height;
        // Up from the mid line above 100, down from it below; never thinner than one pixel.
        const qreal top = std::min(y, c.midY);
        const qreal barHeight = std::clamp<qreal>(std::abs(y - c.midY), 1, height);
        c.bars.push_back({QRectF(x, top, c.barWidth, barHeight), barColor(v)});
    }
    return c;
}

// One label per calendar month, in the order the months first appear. The key includes the year,
// 202403 for March 2024, so the same month of another year gets its own label. An impossible month
// yields an empty label rather than reading outside the table.
QStringList monthLabels(const QList<ReputationDataPoint>& points, const AppLocalizations& l10n)
{
    const QString names[12] = {l10n.monthAbbJan(), l10n.monthAbbFeb(), l10n.monthAbbMar(), l10n.monthAbbApr(),
                               l10n.monthAbbMay(), l10n.monthAbbJun(), l10n.monthAbbJul(), l10n.monthAbbAug(),
                               l10n.monthAbbSep(), l10n.monthAbbOct(), l10n.monthAbbNov(), l10n.monthAbbDec()};
    QStringList out;
    QSet<qint64> seen;
    for (const ReputationDataPoint& p : points) {
        const qint64 key = p.date.year() * 100 + p.date.month();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const int month = p.date.month();
        out << (month >= 1 && month <= 12 ? names[month - 1] : QString());
    }
    return out;
}

// Events are summed per day in any input order, and the map then yields the days sorted. The day
// is the first ten characters as written, without time zone conversion; events with a missing or
// invalid date are skipped, and days without events get no point.
QList<ReputationDataPoint> dailySeries(const QList<ReputationEvent>& events)
{
    // Day keys ("yyyy-MM-dd") sort chronologically as text.
    QMap<QString, qint64> sums;
    for (const ReputationEvent& e : events) {
        if (!e.createdAt || e.createdAt->size() < 10)
            continue;
        const QString key = e.createdAt->left(10);
        if (!QDate::fromString(key, QStringLiteral("yyyy-MM-dd")).isValid())
            continue;
        sums[key] += e.points;
    }
    QList<ReputationDataPoint> out;
    qint64 running = kNeutral;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        // The limit applies to each day's total, not each event, and what exceeds it is lost: at
        // kMax, a day of +5 followed by one of -3 ends at kMax - 3.
        running = limited(running + it.value());
        const QDate day = QDate::fromString(it.key(), QStringLiteral("yyyy-MM-dd"));
        out.push_back({DateTime::local(day.year(), day.month(), day.day()), running});
    }
    return out;
}

QString eventTypeLabel(const QString& type)
{
    using Text = QString (AppLocalizations::*)() const;
    // The table is built once but stores functions, not texts, so a label follows the language
    // current at the time of the call. An unknown type is shown as its raw name.
    static const QMap<QString, Text> labels{
        {QStringLiteral("checkin"), &AppLocalizations::repEventCheckin},
        {QStringLiteral("invite_accepted"), &AppLocalizations::repEventInviteAccepted},
        {QStringLiteral("reaction_positive"), &AppLocalizations::repEventReactionPositive},
        {QStringLiteral("reaction_negative"), &AppLocalizations::repEventReactionNegative},
        {QStringLiteral("report_approved"), &AppLocalizations::repEventReportApproved},
        {QStringLiteral("mod_deleted"), &AppLocalizations::repEventModDeleted},
        {QStringLiteral("hate_speech"), &AppLocalizations::repEventHateSpeech},
        {QStringLiteral("spam_repeat"), &AppLocalizations::repEventSpamRepeat},
        {QStringLiteral("report_confirmed"), &AppLocalizations::repEventReportConfirmed},
    };
    const Text label = labels.value(type, nullptr);
    return label ? (AppLocalizations::current().*label)() : type;
}

QString eventTitle(const ReputationEvent& event)
{
    QString title = eventTypeLabel(event.eventType);
    if (!event.chatName.isEmpty())
        title += QStringLiteral(" \"") + isolatedText(event.chatName) + QLatin1Char('"');
    return title;
}

QString eventPointsText(qint64 points)
{
    // The word takes the form of the number without its sign: "-1 pt", "+2 pts".
    return AppLocalizations::current().reputationPoints(points < 0 ? -points : points, signedAmount(points));
}

// Gives local time as in "14:35, 27.11.25", so the day may differ from the one in the source text.
// A missing or unreadable time gives an empty string.
QString eventTimeText(const std::optional<QString>& createdAt)
{
    if (!createdAt)
        return QString();
    const std::optional<DateTime> parsed = DateTime::tryParse(*createdAt);
    if (!parsed)
        return QString();
    const DateTime t = parsed->toLocal();
    return twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QStringLiteral(", ") + twoDigits(t.day()) +
           QLatin1Char('.') + twoDigits(t.month()) + QLatin1Char('.') + twoDigits(t.year() % 100);
}

}  // namespace zelmo::Reputation
