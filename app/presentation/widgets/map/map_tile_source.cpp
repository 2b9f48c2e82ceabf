#include "presentation/widgets/map/map_tile_source.h"

#include "core/config/app_config.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"

#include <QImage>

namespace zelmo {

QUrl MapTileSource::urlFor(int z, int x, int y) const
{
    QString url = urlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(z));
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(y));
    return QUrl(url);
}

QByteArray mapUserAgent()
{
    QString package = QStringLiteral("zelmo");
    if (auto info = PluginRegistry::instance().find<PackageInfo>())
        package = info->packageName();
    return QStringLiteral("ZelmoMapView/%1 (%2)").arg(AppConfig::version(), package).toUtf8();
}

MapTileSource buildMapTileLayer(bool dark)
{
    MapTileSource source;
    source.urlTemplate = AppConfig::tileHost() + QStringLiteral("/{z}/{x}/{y}.png");
    source.userAgent = mapUserAgent();
    source.dark = dark;
    return source;
}

QImage invertTilePixels(const QImage& tile)
{
    QImage out = tile.convertToFormat(QImage::Format_ARGB32);
    out.invertPixels(QImage::InvertRgb);
    return out;
}

}  // namespace zelmo
