#pragma once

// The pictures a map keeps between frames so a frame is mostly blits: the polygons and markers
// drawn once into a picture larger than the view, and tiles with them drawn on.
// Internal to the map widget.

#include "presentation/widgets/map/map_camera.h"
#include "presentation/widgets/map/map_tile_loader.h"

#include <QHash>
#include <QImage>

class QPainter;
class QTransform;
class QWidget;

namespace zelmo {

struct MapScene;

class MapSceneCache {
public:
    // `view` is repainted when deferred work is done; `camera` is the view's current camera.
    MapSceneCache(const MapScene& scene, const MapCamera& camera, QWidget* view);

    // The frame at `cam`, from kept pictures where they fit; a new zoom level's first frame is a
    // quick one and its pictures are made after it.
    void paint(QPainter& p, const MapCamera& cam, bool fade) const;

    // The composed tiles no longer show the scene (polygons, markers, background or tiles changed).
    void invalidate()
    {
        m_sceneTiles.clear();
        m_base.valid = false;
    }
    // The polygons or markers changed: the overlay picture too.
    void overlayChanged()
    {
        m_layer.valid = false;
        invalidate();
    }

private:
    struct OverlayLayer {
        QImage image;
        QPointF center0;
        double zoom = 0, rotation = 0, dpr = 1;
        QSizeF size;
        bool valid = false;
        double wantedZoom = -1, wantedRotation = 0;  // the last frame's, drawn without the picture
    };
    // The tiles scaled to a zoom between their own levels, drawn once the zoom holds.
    struct BaseLayer {
        QImage image;
        QPointF center0;
        double zoom = 0, dpr = 1;
        QSizeF size;
        TileRange range;
        size_t tilesKey = 0;  // which tile images it was drawn from
        bool valid = false;
        double wantedZoom = -1;
    };
    struct SceneTile {
        QImage image;
        qint64 baseKey = 0;
    };

    void paintOverlayLayer(QPainter& p, const MapCamera& cam, const QTransform& toScreen, bool sceneComing) const;
    bool paintScaledLayer(QPainter& p, const MapCamera& cam, const QTransform& toScreen, double dpr) const;
    void paintOverlayDirect(QPainter& p, const QTransform& toScreen, const QRectF& view, double dpr) const;
    bool layerFits(const MapCamera& cam, double dpr) const;
    void redrawLayer(const MapCamera& cam, double dpr) const;
    bool paintBaseLayer(QPainter& p, const MapCamera& cam, bool fade) const;
    size_t baseTilesKey(const TileRange& r) const;
    bool paintSceneTiles(QPainter& p, const MapCamera& cam, bool fade, bool& coming) const;
    bool baseTilesShown(const TileRange& r, int tz, bool fade) const;
    void trimSceneTiles(const TileRange& r, int tz) const;
    bool sceneTileMissing(const TileKey& key) const;
    bool sceneTilesMissing(const TileRange& r, int tz) const;
    void queueRepaint() const;
    void queueSceneWork() const;
    void composeSomeSceneTiles() const;

    const MapScene& m_scene;
    const MapCamera& m_camera;
    QWidget* m_view;
    mutable OverlayLayer m_layer;
    mutable BaseLayer m_base;
    // Tiles with the polygons and markers already drawn on them: a pan at a whole zoom level
    // then only blits opaque pictures. Keyed by tile; stale when the tile image underneath
    // changed (its cache key) and dropped when polygons, markers or the look change.
    mutable QHash<TileKey, SceneTile> m_sceneTiles;
    mutable double m_sceneDpr = 0;
    mutable bool m_sceneWorkQueued = false;
    mutable bool m_repaintQueued = false;
};

}  // namespace zelmo
