#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QImage;

namespace zelmo {

// The raster tiles under a map: where they come from and how they are drawn.
struct MapTileSource {
    // "{z}", "{x}" and "{y}" are replaced per tile.
    QString urlTemplate;
    QByteArray userAgent;
    int minNativeZoom = 0;
    int maxNativeZoom = 19;  // deeper zooms scale these tiles
    bool dark = false;       // invert each tile's colours
    int fadeInMs = 250;

    bool isValid() const { return !urlTemplate.isEmpty(); }
    QUrl urlFor(int z, int x, int y) const;
};

// The one tile layer every map of the client puts first: tiles from the configured tile host as
// "{host}/{z}/{x}/{y}.png", with the client's User-Agent, inverted in the dark theme.
MapTileSource buildMapTileLayer(bool dark);

// "ZelmoMapView/<version> (<package id>)".
QByteArray mapUserAgent();

// The dark theme's filter: each of red, green and blue becomes 255 − value; alpha is kept.
QImage invertTilePixels(const QImage& tile);

}  // namespace zelmo
