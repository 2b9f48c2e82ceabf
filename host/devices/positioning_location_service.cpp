/*
 * Answers location requests from a fixed position, read from the environment at construction, or
 * else from QtPositioning's default source. The fixed position is checked first, so while one is
 * set the source is not created; otherwise the first call that needs the source creates it.
 * currentPosition() turns the source's signals into one awaited result and remembers a refused
 * access, which later checkPermission() calls report.
 */
#include "positioning_location_service.h"

#include "core/async/completer.h"
#include "core/errors/app_exception.h"

#include <QDebug>
#include <QGeoPositionInfoSource>
#include <QProcess>
#include <QStandardPaths>

namespace zelmo {

namespace {

constexpr int kPositionTimeoutMs = 15000;

}  // namespace

PositioningLocationService::PositioningLocationService()
{
    const QString fixed = qEnvironmentVariable("ZELMO_LOCATION");
    if (!fixed.isEmpty()) {
        m_fixed = parseFixedLocation(fixed);
        if (!m_fixed)
            qWarning().noquote() << "ZELMO_LOCATION is not \"latitude,longitude\"; using the device position";
    }
}

PositioningLocationService::~PositioningLocationService()
{
    // The source was created without a parent, so it is deleted here; a null pointer is fine.
    delete m_source;
}

std::optional<Position> PositioningLocationService::parseFixedLocation(const QString& text)
{
    // Empty parts are kept, so "52.5,13.4," splits into three and is refused, while "52.5, 13.4"
    // gives latitude 52.5 and longitude 13.4 after trimming.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool okLat = false, okLng = false;
    const double lat = parts[0].trimmed().toDouble(&okLat);
    const double lng = parts[1].trimmed().toDouble(&okLng);
    if (!okLat || !okLng || lat < -90 || lat > 90 || lng < -180 || lng > 180)
        return std::nullopt;
    return Position{lat, lng, 0};
}

QGeoPositionInfoSource* PositioningLocationService::source()
{
    // The flag records the attempt because the result may be null; a failed creation is therefore
    // not repeated on later calls.
    if (!m_sourceTried) {
        m_sourceTried = true;
        m_source = QGeoPositionInfoSource::createDefaultSource(nullptr);
    }
    return m_source;
}

QCoro::Task<bool> PositioningLocationService::isServiceEnabled()
{
    if (m_fixed)
        co_return true;
    QGeoPositionInfoSource* s = source();
    co_return s && s->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<LocationPermission> PositioningLocationService::checkPermission()
{
    if (m_fixed)
        co_return LocationPermission::whileInUse;
    if (!source())
        co_return LocationPermission::denied;
    // Nothing is asked of the system here: access counts as granted until a currentPosition() call
    // has ended with an access error.
    const LocationPermission permission =
        m_accessDenied ? LocationPermission::deniedForever : LocationPermission::whileInUse;
    co_return permission;
}

QCoro::Task<LocationPermission> PositioningLocationService::requestPermission()
{
    co_return co_await checkPermission();
}

QCoro::Task<Position> PositioningLocationService::currentPosition()
{
    if (m_fixed)
        co_return *m_fixed;
    QGeoPositionInfoSource* s = source();
    if (!s)
        throw AppException(QStringLiteral("Location services are disabled."));
    // Shared by both handlers: a position completes it with a value, an error with nullopt.
    auto result = std::make_shared<Completer<std::optional<Position>>>();
    const auto got =
        QObject::connect(s, &QGeoPositionInfoSource::positionUpdated, s, [result](const QGeoPositionInfo& info) {
            const QGeoCoordinate c = info.coordinate();
            // Without a reported accuracy the value is 0, the same as for a fixed position, so 0
            // does not mean an exact fix.
            const double acc = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                   ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                   : 0.0;
            result->complete(Position{c.latitude(), c.longitude(), acc});
        });
    bool denied = false;
    const auto failed = QObject::connect(s, &QGeoPositionInfoSource::errorOccurred, s,
                                         [result, &denied](QGeoPositionInfoSource::Error e) {
                                             denied = denied || e == QGeoPositionInfoSource::AccessError;
                                             result->complete(std::nullopt);
                                         });
    // Requested only after both handlers are connected, so a signal emitted from inside this call
    // is not missed.
    s->requestUpdate(kPositionTimeoutMs);
    const std::optional<Position> position = co_await result->future();
    // Both handlers must be gone before the coroutine ends: the source outlives this request, and
    // the error handler writes to a local variable of it.
    QObject::disconnect(got);
    QObject::disconnect(failed);
    if (denied)
        m_accessDenied = true;
    // Errors other than refused access end here too, but leave m_accessDenied alone, so the
    // permission still reads as granted afterwards.
    if (!position)
        throw AppException(denied ? QStringLiteral("Location permissions are denied.")
                                  : QStringLiteral("The current position could not be determined."));
    co_return *position;
}

QCoro::Task<bool> PositioningLocationService::openLocationSettings()
{
    // GNOME's privacy panel holds the location switch; other desktops have no common page.
    const QString panel = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (panel.isEmpty())
        co_return false;
    // True means the process was started, not that the page was shown.
    co_return QProcess::startDetached(panel, {QStringLiteral("location")});
}

}  // namespace zelmo
