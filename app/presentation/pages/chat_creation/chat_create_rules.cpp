/*
 * Answers the chat creation form's questions without widgets or stored state: which checked square
 * is offered, where a chat's point falls, which squares lie on the world, what area to query and
 * whether the input will do. canCreateChat builds on proposedSquare, and squaresOnTheWorld on
 * chatPointOf, which throws for a square without four corners. Apart from the fixed colour list,
 * the answers depend on the arguments and the world's limits.
 */
#include "presentation/pages/chat_creation/chat_create_rules.h"

#include "core/errors/state_error.h"
#include "core/theme/tokens.h"

#include <cmath>

namespace zelmo {

std::optional<SquareInfo> proposedSquare(const QList<SquareInfo>& squares)
{
    for (const SquareInfo& s : squares) {
        if (s.isCentral)
            return s;
    }
    if (squares.isEmpty())
        return std::nullopt;
    return squares.first();
}

GeoPoint chatPointOf(const SquareInfo& square)
{
    if (square.vertices.size() != 4)
        throw StateError(QStringLiteral("The square has %1 corners instead of 4").arg(square.vertices.size()));
    GeoPoint sum;
    for (const GeoPoint& v : square.vertices) {
        sum.latitude += v.latitude;
        sum.longitude += v.longitude;
    }
    return GeoPoint{sum.latitude / 4, sum.longitude / 4};
}

QList<SquareInfo> squaresOnTheWorld(const QList<SquareInfo>& squares)
{
    QList<SquareInfo> out;
    for (const SquareInfo& square : squares) {
        // A square without its four corners is judged where the chat is made (chatPointOf).
        if (square.vertices.size() != 4) {
            out.append(square);
            continue;
        }
        const GeoPoint centre = chatPointOf(square);
        if (isOnTheWorld(centre.latitude, centre.longitude))
            out.append(square);
    }
    return out;
}

bool tappedSquareIsOnTheWorld(double latitude, double longitude)
{
    // The cell's centre: its upper edge less half a cell, as the server places it.
    const auto centre = [](double value) { return std::ceil(value * 100) / 100 - 0.005; };
    // For 40.7128, 4071.28 rounds up to 4072, so the edge is 40.72 and the centre 40.715. Negative
    // values round up too: -74.006 has its edge at -74.00 and its centre at -74.005.
    return isOnTheWorld(centre(latitude), centre(longitude));
}

std::pair<GeoPoint, GeoPoint> nearbyChatsQueryBounds(double north, double south, double east, double west,
                                                     const GeoPoint& center)
{
    double minLat = south, maxLat = north, minLng = west, maxLng = east;
    // Each axis is judged on its own. A span of 0.01 around 40.71 becomes 40.70 to 40.72; a
    // negative span, as when west exceeds east, also counts as under 0.02.
    if (north - south < 0.02) {
        minLat = center.latitude - 0.01;
        maxLat = center.latitude + 0.01;
    }
    if (east - west < 0.02) {
        minLng = center.longitude - 0.01;
        maxLng = center.longitude + 0.01;
    }
    return {GeoPoint{std::max(minLat, maxLat), std::max(minLng, maxLng)},
            GeoPoint{std::min(minLat, maxLat), std::min(minLng, maxLng)}};
}

bool canCreateChat(const QString& nameText, const QList<SquareInfo>& squares, bool loading)
{
    const std::optional<SquareInfo> proposed = proposedSquare(squares);
    return !nameText.isEmpty() && proposed && !proposed->occupied && !loading;
}

ChatNameProblem chatCreationNameProblem(const QString& text)
{
    if (text.isEmpty())
        return ChatNameProblem::required;
    // A character outside the basic plane takes two units, so 15 such emoji fill the 30.
    if (text.size() > kChatNameMaxLength)
        return ChatNameProblem::tooLong;
    return ChatNameProblem::none;
}

const QStringList& chatCreationColors()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList colors = [] {
        QStringList out;
        for (QLatin1StringView swatch : ChatColors::swatches)
            out << QString(swatch);
        return out;
    }();
    return colors;
}

}  // namespace zelmo
