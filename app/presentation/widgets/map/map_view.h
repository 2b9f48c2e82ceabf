#pragma once

#include "presentation/widgets/map/map_layers.h"
#include "presentation/widgets/map/map_tile_source.h"

#include <QImage>
#include <QObject>
#include <QWidget>

#include <memory>

namespace zelmo {

class MapView;

// Drives one map's camera. Calls made before the map is ready are kept and applied when it is.
class MapController : public QObject {
    Q_OBJECT
public:
    explicit MapController(MapView* view);

    void move(const LatLng& center, double zoom);
    void rotate(double degrees);
    void fitBounds(const LatLngBounds& bounds, const QMarginsF& padding = {});
    MapCamera camera() const;
    // The rectangle of latitudes and longitudes the view shows, also when rotated.
    LatLngBounds visibleBounds() const;
    bool isReady() const;

Q_SIGNALS:
    // Once, after the map's first layout.
    void ready();

private:
    MapView* m_view;
};

// A Web-Mercator map drawn with QPainter: 256-pixel raster tiles at fractional zoom, rotation,
// polygons and upright markers, mouse and touch gestures. Used by every map, preview and picker.
class MapView : public QWidget {
    Q_OBJECT
public:
    explicit MapView(const MapOptions& options = {}, QWidget* parent = nullptr);
    ~MapView() override;

    MapController* controller() const;
    const MapOptions& options() const;
    const MapCamera& camera() const;
    bool isReady() const;

    void setGestures(MapGesture gestures);
    // Off: no gesture, no tap, and clicks pass through to the widget below.
    void setInteractive(bool interactive);
    void setBackground(const QColor& color);

    // The tiles' source. A later change of the theme's darkness switches its tile inversion.
    void setTileSource(const MapTileSource& source);
    const MapTileSource& tileSource() const;
    void setPolygons(QVector<MapPolygon> polygons);
    const QVector<MapPolygon>& polygons() const;
    void setMarkers(QVector<MapMarker> markers);
    const QVector<MapMarker>& markers() const;

    // Every tile of the current view has arrived or failed; complete = arrived, none failed.
    bool tilesSettled() const;
    bool tilesComplete() const;
    // A tile that arrived is still fading in.
    bool tilesFading() const;
    int tilesRequested() const;
    int tilesAborted() const;

    // The map as shown now (tiles fully faded in), at `scale` × the view's size.
    QImage renderToImage(double scale = 2.0) const;
    // Paints the map into a device of the view's size.
    void render(QPainter& painter) const;

    // Camera changes (also used by the controller).
    void setCamera(const MapCamera& camera, MapEventKind kind, MapEventSource source);

private Q_SLOTS:
    void followThemeDarkness();

Q_SIGNALS:
    void ready();
    void mapEvent(const zelmo::MapEvent& event);
    // A click that took no marker, at this position.
    void mapTapped(const zelmo::LatLng& position);
    void markerTapped(const QString& key);
    // Every tile of the current view has arrived or failed.
    void tilesSettledNow();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class MapController;
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace zelmo
