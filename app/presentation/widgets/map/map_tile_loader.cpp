#include "presentation/widgets/map/map_tile_loader.h"

#include <QCache>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QDir>
#include <QFile>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>

namespace zelmo {

namespace {

constexpr qint64 kMemoryCacheKiB = 96LL * 1024;
constexpr qint64 kDiskCacheBytes = 100LL * 1024 * 1024;

struct MemoryKey {
    QString source;
    TileKey tile;
    bool operator==(const MemoryKey& o) const { return tile == o.tile && source == o.source; }
};
size_t qHash(const MemoryKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.source, k.tile);
}

QCache<MemoryKey, QImage>& memory()
{
    static QCache<MemoryKey, QImage> cache(kMemoryCacheKiB);
    return cache;
}

// Dark and light tiles of one source are different pictures.
QString memoryName(const MapTileSource& s)
{
    return s.urlTemplate + (s.dark ? QStringLiteral("#dark") : QString());
}

bool fullyOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// An opaque tile is kept without an alpha channel: it is then copied, not blended, onto a frame,
// and a frame whose tiles all are opaque needs no background under them.
void remember(const MapTileSource& source, const TileKey& key, const QImage& decoded)
{
    QImage image =
        decoded.convertToFormat(fullyOpaque(decoded) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    const int cost = std::max<qsizetype>(1, image.sizeInBytes() / 1024);
    memory().insert(MemoryKey{memoryName(source), key}, new QImage(std::move(image)), cost);
}

}  // namespace

QNetworkAccessManager* TileLoader::network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        auto* disk = new QNetworkDiskCache(manager);
        // The tiles show where the user looked: the folder is the user's alone, also when an
        // earlier version left it open.
        const QString dir =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map_tiles");
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        disk->setCacheDirectory(dir);
        disk->setMaximumCacheSize(kDiskCacheBytes);
        manager->setCache(disk);
    }
    return manager;
}

void TileLoader::clearMemoryCache()
{
    memory().clear();
}

void TileLoader::putInMemory(const MapTileSource& source, const TileKey& key, const QImage& image)
{
    QImage decoded = source.dark ? invertTilePixels(image) : image;
    remember(source, key, decoded);
}

TileLoader::TileLoader(MapTileSource source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_memoryName(memoryName(m_source))
{
    m_clock.start();
}

TileLoader::~TileLoader()
{
    const auto replies = m_inFlight;
    m_inFlight.clear();
    for (QNetworkReply* reply : replies) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

const QImage* TileLoader::image(const TileKey& key) const
{
    return memory().object(MemoryKey{m_memoryName, key});
}

double TileLoader::opacity(const TileKey& key) const
{
    const auto it = m_arrivedAt.constFind(key);
    if (it == m_arrivedAt.cend() || m_source.fadeInMs <= 0)
        return 1.0;
    return std::clamp(double(m_clock.elapsed() - *it) / m_source.fadeInMs, 0.0, 1.0);
}

bool TileLoader::isFading() const
{
    for (auto it = m_arrivedAt.cbegin(); it != m_arrivedAt.cend(); ++it)
        if (m_clock.elapsed() - it.value() < m_source.fadeInMs)
            return true;
    return false;
}

void TileLoader::setWanted(const QVector<TileKey>& tiles)
{
    m_wanted = tiles;
    m_wantedSet = QSet<TileKey>(tiles.cbegin(), tiles.cend());
    // Tiles that left the view: their requests go, and a failed one is tried again next time.
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (m_wantedSet.contains(it.key())) {
            ++it;
            continue;
        }
        QNetworkReply* reply = it.value();
        it = m_inFlight.erase(it);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        ++m_stats.aborted;
    }
    for (auto it = m_failed.begin(); it != m_failed.end();)
        it = m_wantedSet.contains(*it) ? std::next(it) : m_failed.erase(it);
    for (auto it = m_arrivedAt.begin(); it != m_arrivedAt.end();)
        it = m_wantedSet.contains(it.key()) ? std::next(it) : m_arrivedAt.erase(it);

    if (m_source.isValid())
        for (const TileKey& key : tiles)
            if (!m_inFlight.contains(key) && !m_failed.contains(key) && !image(key))
                start(key);
    m_wasSettled = false;
    checkSettled();
}

void TileLoader::start(const TileKey& key)
{
    QNetworkRequest request(m_source.urlFor(key.z, key.x, key.y));
    request.setRawHeader("User-Agent", m_source.userAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network()->get(request);
    m_inFlight.insert(key, reply);
    ++m_stats.requested;
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finished(key, reply); });
}

void TileLoader::finished(const TileKey& key, QNetworkReply* reply)
{
    reply->deleteLater();
    if (m_inFlight.value(key) != reply)
        return;
    m_inFlight.remove(key);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage decoded;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        decoded.loadFromData(reply->readAll());
    if (decoded.isNull()) {
        m_failed.insert(key);
        ++m_stats.failed;
    } else {
        if (m_source.dark)
            decoded = invertTilePixels(decoded);
        remember(m_source, key, decoded);
        m_arrivedAt.insert(key, m_clock.elapsed());
        ++m_stats.loaded;
    }
    Q_EMIT tileArrived();
    checkSettled();
}

bool TileLoader::isSettled() const
{
    if (!m_source.isValid())
        return true;
    for (const TileKey& key : m_wanted)
        if (m_inFlight.contains(key) || (!m_failed.contains(key) && !image(key)))
            return false;
    return true;
}

bool TileLoader::isComplete() const
{
    if (!m_source.isValid())
        return false;
    for (const TileKey& key : m_wanted)
        if (!image(key))
            return false;
    return true;
}

void TileLoader::checkSettled()
{
    const bool now = isSettled();
    if (now && !m_wasSettled) {
        m_wasSettled = true;
        Q_EMIT settled();
    }
}

}  // namespace zelmo
