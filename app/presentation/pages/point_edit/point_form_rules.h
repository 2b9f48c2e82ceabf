#pragma once

#include "core/theme/tokens.h"
#include "domain/entities/point_square.h"
#include "domain/repositories/point_editing_repository.h"

#include <QColor>
#include <QString>
#include <QList>
#include <QStringList>

#include <optional>

namespace zelmo {

class Point;

// Rules shared by point creation and point editing.

inline constexpr int kMaxPointTags = 5;

// Adds a typed tag: all whitespace removed, "#" put in front unless there, ignored when empty,
// when the list is full or when the tag is already there. True when the tag was added.
bool addPointTag(QStringList& tags, const QString& typed);

// A website as typed: an http or https address with a host, or a bare host ("kiosk.example/menu")
// taken as https; the address to save, empty for a blank field. Another scheme ("javascript:",
// "file:"), a space or a host without a dot is refused (nullopt).
std::optional<QString> websiteAddress(const QString& typed);

// The extras of the monthly cost: 1 for a switched-on, non-blank phone and a switched-on website
// that is an address, and one per tag. The breakdown shows them as its "extra fields", so its
// parts add up to the total.
qint64 pointExtraCost(bool phoneOn, const QString& phone, bool websiteOn, const QString& website, qint64 tagCount);
// Monthly cost: base + commission + the extras.
qint64 pointMonthlyCost(qint64 baseCost, qint64 commission, bool phoneOn, const QString& phone, bool websiteOn,
                        const QString& website, qint64 tagCount);

// The delete question: the chat owner's penalty only when someone else owns the chat, and the
// refund of the events' banks with its amount; without known terms it names both as possible.
QString pointDeletionText(const std::optional<PointDeletionTerms>& terms);

// The squares a picker asks for: a span under 0.02° is widened by 0.01° on each side.
struct SquareQueryBounds {
    double south, west, north, east;
};
SquareQueryBounds pointSquaresQueryBounds(double north, double south, double east, double west);

// The text a refused permission check shows, chosen from the server's reason.
QString pointRefusalText(const QString& reason);

// The place emoji a point's look is picked from, when it is created and when it is edited; the
// point's own emoji comes first when it is not one of them, so it stays on offer.
QStringList pointEmojis(const QString& current = {});

// "#rrggbb" in lower case, alpha dropped.
QString pointColorToHex(const QColor& color);
// A point's colour text; text that is not a colour gives the fallback instead of failing.
QColor pointColorOf(const QString& text, const QColor& fallback = AppColors::deepOrange);

// The grid cell centre of a coordinate: ceil(value × 100) / 100 − 0.005.
double pointCellCentre(double value);
// The first square whose cell centre is within 0.005° of the tapped cell's on both axes.
std::optional<PointSquareData> pointSquareAt(const QList<PointSquareData>& squares, double latitude, double longitude);

// What the editor holds. pointUpdate turns it into what is saved: trimmed texts, the colour as
// "#rrggbb", the hidden phone or website as empty text.
struct PointEditValues {
    QString name, description, emoji, workingHours, phone, website;
    QColor color;
    bool phoneEnabled = false, websiteEnabled = false, autoRenew = false;
    QStringList tags;
};
PointEditValues pointEditInitialValues(const Point& point);
PointUpdate pointUpdate(const PointEditValues& values);

}  // namespace zelmo
