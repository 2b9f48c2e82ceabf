/*
 * Turns an availability answer into squares in the server's order, all or nothing: one unreadable
 * corner or flag raises out of the whole list.
 */
#include "domain/entities/square_check.h"

#include "core/errors/state_error.h"

namespace zelmo {

SquareInfo SquareInfo::fromJson(const Json& json)
{
    SquareInfo square;
    for (const Json& corner : json::asArray(json::valueOrNull(json, "vertices"))) {
        const Json& pair = json::asArray(corner);
        // Must precede the indexing, since operator[] on a const array does not check its bounds.
        // Further elements are ignored: [10, 20, 5] gives latitude 10 and longitude 20.
        if (pair.size() < 2)
            throw StateError(QStringLiteral("A square corner needs a latitude and a longitude"));
        square.vertices.append(GeoPoint{json::asDouble(pair[0]), json::asDouble(pair[1])});
    }
    square.occupied = json::asBool(json::valueOrNull(json, "occupied"));
    square.isCentral = json::asBool(json::valueOrNull(json, "is_central"));
    return square;
}

QList<SquareInfo> SquareInfo::listFromAnswer(const Json& answer)
{
    QList<SquareInfo> squares;
    for (const Json& square : json::asArray(json::valueOrNull(answer, "squares")))
        squares.append(fromJson(square));
    return squares;
}

}  // namespace zelmo
