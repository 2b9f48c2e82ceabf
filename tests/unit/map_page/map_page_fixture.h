/*
 * Supplies map page tests with fixed data and a real window to show it in. The repository gives
 * the same answer whatever rectangle is asked for, so a test can move the camera anywhere and
 * still get its points. The builders fill in plausible details, leaving a test to name just the
 * values it checks. The window struct puts the page under an overlay host's window, where messages
 * can be read back.
 */
#pragma once

#include "domain/repositories/map_repository.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "presentation/bloc/map/map_bloc.h"
#include "presentation/pages/map/map_page.h"
#include "presentation/pages/map/map_rules.h"
#include "presentation/widgets/overlay_host.h"

#include <QVBoxLayout>
#include <QWidget>

namespace zelmo::test {

// The same chats and points for every rectangle; counts the loads.
class StaticMapRepository : public MapRepository {
public:
    QList<Chat> chats;
    QList<Point> points;
    // Only the chats request is logged, so a load that asks for chats and points counts once.
    QList<QPair<GeoPoint, GeoPoint>> loads;  // (north-east, south-west)

    QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest) override
    {
        loads.append({northEast, southWest});
        QList<Chat> answer = chats;  // a copy: the fixture keeps its own
        co_return answer;
    }
    QCoro::Task<QList<Point>> getPointsInBounds(GeoPoint, GeoPoint) override
    {
        QList<Point> answer = points;
        co_return answer;
    }
};

// The square keeps the position as given, while its vertices are those of the whole grid cell
// around it: 40.7149, -74.0051 gives the cell with a corner at 40.71, -74.01.
inline ChatSquare squareAt(double lat, double lng)
{
    ChatSquare::Data s;
    s.latitude = lat;
    s.longitude = lng;
    QList<QList<double>> vertices;
    for (const LatLng& v : mapgrid::cellPolygon(mapgrid::snapToCell({lat, lng})))
        vertices.append({v.latitude, v.longitude});
    s.vertices = vertices;
    return ChatSquare(s);
}

inline Chat mapChat(qint64 id, QString name, QString color, QList<ChatSquare> squares, QString username = {})
{
    Chat::Data d;
    d.id = id;
    d.name = std::move(name);
    d.description = QStringLiteral("Neighbours around the old market square");
    d.color = std::move(color);
    d.icon = QStringLiteral("🏰");
    d.memberCount = 12;
    d.squares = std::move(squares);
    // Without a username the field keeps its default, which lets a test reach the route built from
    // the numeric id.
    if (!username.isEmpty())
        d.username = std::move(username);
    return Chat(std::move(d));
}

inline Point mapPoint(qint64 id, QString name, double lat, double lng, QStringList tags = {},
                      QString emoji = QStringLiteral("☕"), QString color = QStringLiteral("#FF5722"))
{
    Point::Data d;
    d.id = id;
    d.name = std::move(name);
    d.description = QStringLiteral("Fresh coffee and cakes");
    d.latitude = lat;
    d.longitude = lng;
    d.tags = std::move(tags);
    d.emoji = std::move(emoji);
    d.color = std::move(color);
    return Point(std::move(d));
}

// A window with an overlay host holding one map page.
struct MapPageWindow {
    // Owns the host and the page as Qt children; both raw pointers below die with it.
    QWidget window;
    OverlayHost* host = new OverlayHost(&window);
    MapPage* page = nullptr;

    MapPageWindow(PageContext context, MapPage::Dependencies deps, MapPage::Arguments args, QSize size)
    {
        // With no margins the page fills the window, so the size passed in is the size the page is
        // laid out for.
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new MapPage(std::move(context), std::move(deps), std::move(args), &window);
        layout->addWidget(page);
        window.resize(size);
        window.show();
    }
};

}  // namespace zelmo::test
