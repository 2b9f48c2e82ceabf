#include "core/config/app_config.h"

#include "core/config/build_config.h"

#include <QtGlobal>

namespace zelmo {

QString AppConfig::serverOrigin()
{
    QString origin = qEnvironmentVariable("ZELMO_SERVER_URL");
    if (origin.isEmpty())
        origin = QStringLiteral(ZELMO_DEFAULT_SERVER_URL);
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QString AppConfig::tileHost()
{
    QString host = qEnvironmentVariable("ZELMO_TILE_HOST");
    if (host.isEmpty())
        host = QStringLiteral(ZELMO_DEFAULT_TILE_HOST);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QString AppConfig::apiBaseUrl() { return serverOrigin() + QStringLiteral("/api"); }
QString AppConfig::version() { return QStringLiteral(ZELMO_VERSION); }
QString AppConfig::buildNumber() { return QStringLiteral(ZELMO_BUILD_NUMBER); }
QString AppConfig::makerName() { return QStringLiteral(ZELMO_MAKER_NAME); }
QString AppConfig::makerUrl() { return QStringLiteral(ZELMO_MAKER_URL); }
QString AppConfig::productUrl() { return QStringLiteral(ZELMO_PRODUCT_URL); }

}  // namespace zelmo
