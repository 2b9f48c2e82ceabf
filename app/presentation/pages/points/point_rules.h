#pragma once

// The point pages' rules, free of widgets: how a reference is read, who sees which control,
// check-in distance, renewal dates, link schemes, number and date texts, categories.

#include "core/time/date_time.h"
#include "domain/entities/point.h"
#include "domain/repositories/point_details_repository.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelmo {

// A point reference made only of ASCII digits is an id; anything else is a username.
bool isPointIdReference(const QString& reference);

// The farthest a user may stand from a point to check in there, in metres (inclusive).
inline constexpr double kPointCheckinRadiusMetres = 300.0;
bool isWithinCheckinRadius(double distanceMetres);

// The paid-until time a renewal gives: 30 days after the current expiry when that is still
// ahead, else 30 days after now.
DateTime renewedPaidUntil(const std::optional<DateTime>& expiresAt, const DateTime& now);
// The renewal's price: the renewal cost, else the monthly cost.
qint64 pointRenewalPrice(const Point& point);

// Local time as "dd.MM.yyyy HH:mm".
QString formatPointDateTime(const DateTime& time);
// Four decimals ("55.7500") and one decimal ("4.0"), always with a point.
QString formatCoordinate(double value);
QString formatRating(double value);
// "55.7500, 37.6200".
QString formatLatLng(double latitude, double longitude);

// Which of the details page's controls a viewer sees. Until the viewer's id is known nothing
// owner-only shows.
struct PointControls {
    bool scan = false;      // owner, while an event is active
    bool edit = false;      // owner
    bool favorite = false;  // everyone else
    bool report = false;    // everyone else
    bool renew = false;     // owner
    bool operator==(const PointControls&) const = default;
};
bool isPointOwner(const std::optional<qint64>& viewerId, const Point& point);
PointControls pointControls(const std::optional<qint64>& viewerId, const Point& point, bool hasActiveEvent);

// Addresses the page may hand to the desktop. A website only when it is http or https; a phone
// only as a "tel:" address of a dialable number. Anything else is refused (nullopt).
std::optional<QUrl> websiteLink(const QString& text);
std::optional<QUrl> phoneLink(const QString& number);
// The directions address with "api=1", "destination=lat,lng" and "destination_place_id=name".
QUrl directionsLink(double latitude, double longitude, const QString& name);
// The point's web link: the server's web address, "/" and the username.
QString pointShareLink(const QString& serverOrigin, const QString& username);

// Black or white over a background by its relative luminance (the app bar over the point's
// colour; the colour itself is pointColor, which falls back to AppColors::deepOrange).
QColor contrastColor(const QColor& background);

// A favourite toggle's answer applied to the current values: a missing flag flips it, a missing
// count keeps it.
struct FavoriteState {
    bool favorite = false;
    qint64 count = 0;
    bool operator==(const FavoriteState&) const = default;
};
FavoriteState favoriteAfterToggle(const FavoriteToggle& answer, const FavoriteState& current);

// A point category's badge: Material icon code point and colour; unknown categories and
// "custom" take the last row.
struct PointCategoryStyle {
    uint icon = 0;
    QColor color;
};
PointCategoryStyle pointCategoryStyle(const QString& category);

// The reasons of a point report, in the order shown: the code sent and the message's name.
struct ReportReason {
    const char* code;
    const char* message;
};
inline constexpr ReportReason kPointReportReasons[] = {
    {"spam", "reportReasonSpam"},
    {"hate_speech", "reportReasonHate"},
    {"pornography", "reportReasonPornography"},
    {"drugs", "reportReasonDrugs"},
    {"violence", "reportReasonViolence"},
    {"scam", "reportReasonScam"},
    {"terrorism", "reportReasonTerrorism"},
};

// The reference a point's chat row opens: its username when known and not empty, else its id.
QString pointChatReference(const Point& point);

}  // namespace zelmo
