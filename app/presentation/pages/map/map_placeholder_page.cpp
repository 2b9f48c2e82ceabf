/*
 * Shows a fixed sample map without loading any chats or points: the constructor fills one map view
 * with tiles, three blue squares and two pins, and a tapped pin's key is looked up among the
 * view's own markers to move the camera there.
 */
#include "presentation/pages/map/map_placeholder_page.h"

#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/map/point_pin.h"

#include <QVBoxLayout>

namespace zelmo {

namespace {

// Half a side is 0.005°, so the centre 40.715, -74.005 gives a square from 40.71 to 40.72 and from
// -74.01 to -74.00, edge to edge with its neighbours.
MapPolygon cell(double lat, double lng, const QColor& color)
{
    MapPolygon p;
    p.points = {{lat - 0.005, lng - 0.005}, {lat + 0.005, lng - 0.005}, {lat + 0.005, lng + 0.005},
                {lat - 0.005, lng + 0.005}};
    p.fill = QColor(color.red(), color.green(), color.blue(), 77);
    p.border = color;
    p.borderWidth = 2;
    return p;
}

}  // namespace

MapPlaceholderPage::MapPlaceholderPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholder:MapPage"));
    MapOptions options;
    options.initialCenter = {40.7128, -74.006};
    options.initialZoom = 12;
    options.minZoom = 10;
    options.maxZoom = 19;
    m_map = new MapView(options, this);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    m_map->setTileSource(buildMapTileLayer(dark));
    const QColor blue(0x21, 0x96, 0xF3);
    m_map->setPolygons({cell(40.715, -74.005, blue), cell(40.715, -73.995, blue), cell(40.725, -74.005, blue)});
    m_map->setMarkers({pointPinMarker({40.7128, -74.006}, QStringLiteral("☕"), QStringLiteral("#FF5722"), 40,
                                      QStringLiteral("point-1")),
                       pointPinMarker({40.722, -73.998}, QStringLiteral("🍕"), QStringLiteral("#4CAF50"), 40,
                                      QStringLiteral("point-2"))});
    connect(m_map, &MapView::markerTapped, this, [this](const QString& key) {
        // Zooms in to at least 15 but never out: from 12 the camera goes to 15, from 17 it stays
        // at 17.
        for (const MapMarker& m : m_map->markers())
            if (m.key == key)
                m_map->controller()->move(m.position, std::max(m_map->camera().zoom, 15.0));
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map);
}

}  // namespace zelmo
