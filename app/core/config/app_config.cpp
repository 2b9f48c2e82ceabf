/*
 * Supplies the server and tile addresses from the environment or the compiled-in defaults, and
 * judges whether an origin may be used. The environment is read on every call, so nothing is
 * cached. The getters return the origin whether or not it would be refused; the refusal check is a
 * separate call.
 */
#include "core/config/app_config.h"

#include "core/config/build_config.h"

#include <QHostAddress>
#include <QUrl>
#include <QtGlobal>

namespace zelmo {

QString AppConfig::serverOrigin()
{
    QString origin = qEnvironmentVariable("ZELMO_SERVER_URL");
    if (origin.isEmpty())
        origin = QStringLiteral(ZELMO_DEFAULT_SERVER_URL);
    // Strips every trailing slash, not just one, so that appending "/api" yields a single slash.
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

std::optional<AppConfig::OriginRefusal> AppConfig::serverOriginRefusal(const QString& origin,
                                                                       bool allowPlainHttpForDevelopment)
{
    using Reason = OriginRefusal::Reason;
    const QUrl url(origin, QUrl::StrictMode);
    const QString host = url.host();
    // A bare host name without a scheme parses as a path, leaving the host empty, and is refused
    // here. So is an address that carries a user name or password.
    if (!url.isValid() || host.isEmpty() || !url.userInfo().isEmpty())
        return OriginRefusal{Reason::notAnAddress,
                             QStringLiteral("the server address \"%1\" is not a valid web address").arg(origin)};
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return std::nullopt;
    // This comes before the loopback test, so another scheme such as ftp is refused even for this
    // machine.
    if (scheme != u"http")
        return OriginRefusal{Reason::notHttps,
                             QStringLiteral("the server address \"%1\" must start with https://").arg(origin)};
    const QHostAddress address(host);
    const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                          (!address.isNull() && address.isLoopback());
    if (loopback || allowPlainHttpForDevelopment)
        return std::nullopt;
    return OriginRefusal{Reason::plainHttp,
                         QStringLiteral("the server address \"%1\" uses plain http, which would send the password "
                                        "and the sign-in token unencrypted; use https:// (plain http is only "
                                        "accepted for this machine, or with ZELMO_DEVELOPMENT_ALLOW_PLAIN_HTTP=1 "
                                        "for development)")
                             .arg(origin)};
}

// Only the exact value "1" turns the override on; "true" leaves it off.
std::optional<AppConfig::OriginRefusal> AppConfig::serverOriginRefusal()
{
    return serverOriginRefusal(serverOrigin(), qEnvironmentVariable("ZELMO_DEVELOPMENT_ALLOW_PLAIN_HTTP") == u"1");
}

QString AppConfig::apiBaseUrl()
{
    return serverOrigin() + QStringLiteral("/api");
}
QString AppConfig::version()
{
    return QStringLiteral(ZELMO_VERSION);
}
QString AppConfig::versionLabel(const QString& version)
{
    return QStringLiteral("v") + version;
}
QString AppConfig::buildNumber()
{
    return QStringLiteral(ZELMO_BUILD_NUMBER);
}
QString AppConfig::makerName()
{
    return QStringLiteral(ZELMO_MAKER_NAME);
}
QString AppConfig::makerUrl()
{
    return QStringLiteral(ZELMO_MAKER_URL);
}
QString AppConfig::productUrl()
{
    return QStringLiteral(ZELMO_PRODUCT_URL);
}

}  // namespace zelmo
