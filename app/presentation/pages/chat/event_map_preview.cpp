/*
 * Makes the small map pictures shown under system messages. A paint asks for a picture by message
 * and theme; a miss puts a job in a queue, and the job runs as a coroutine that tries the cached
 * file first and then draws on one hidden map. That map is shared by the jobs, which is why only
 * one runs at a time. Each finished job sends a signal with the message's id, after which the
 * picture, if one came out, is found in memory.
 */
#include "presentation/pages/chat/event_map_preview.h"

#include "core/theme/theme.h"
#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/utils/color_utils.h"
#include "core/utils/map_image_cache.h"
#include "presentation/pages/chat/message_layout.h"
#include "presentation/pages/chat/message_rules.h"
#include "presentation/widgets/map/map_snapshot.h"
#include "presentation/widgets/map/map_view.h"

#include <QWidget>

namespace zelmo {

namespace {
// How long a preview waits for its tiles before it is shown without being stored.
constexpr int kCaptureTimeoutMs = 15000;
// Used for the full capture and for the fallback picture alike, so both come out at the same
// scale.
constexpr double kCaptureScale = 2.0;
// Counted on m_clock from the end of a job that gave no picture.
constexpr qint64 kRetryAfterMs = 30000;
}  // namespace

QColor eventMapColor(const std::optional<QString>& chatColor)
{
    return chatColor ? parseHexColor(*chatColor).value_or(AppColors::defaultChat) : AppColors::defaultChat;
}

QVector<MapPolygon> eventMapPolygons(const SystemEventData& data)
{
    QVector<MapPolygon> polygons;
    // Without both coordinates there is no event centre to compare the squares with, so the map
    // stays without polygons.
    if (!data.squares() || !data.lat() || !data.lng())
        return polygons;
    const QColor color = eventMapColor(data.chatColor());
    const QPointF centre = eventSquareCentre(*data.lat(), *data.lng());
    const auto withAlpha = [&color](double alpha) {
        QColor c = color;
        c.setAlphaF(float(alpha));
        return c;
    };
    for (const SystemSquare& square : *data.squares()) {
        const double lat = square.lat(), lng = square.lng();
        MapPolygon polygon;
        // The corners go round the square in order: a centre at 50.005, 30.005 spans 50.00 to
        // 50.01 in latitude and 30.00 to 30.01 in longitude.
        polygon.points = {{lat - 0.005, lng - 0.005},
                          {lat + 0.005, lng - 0.005},
                          {lat + 0.005, lng + 0.005},
                          {lat - 0.005, lng + 0.005}};
        if (isEventSquare(lat, lng, centre)) {
            polygon.fill = withAlpha(0.55);
            polygon.border = color;
            polygon.borderWidth = 2.5;
        } else {
            polygon.fill = withAlpha(0.18);
            polygon.border = withAlpha(0.45);
            polygon.borderWidth = 1.0;
        }
        polygons.append(std::move(polygon));
    }
    return polygons;
}

EventMapPreviews::EventMapPreviews(QWidget* host) : QObject(host), m_host(host)
{
    // Started once and not restarted, so the times kept in m_failedAt stay comparable.
    m_clock.start();
}

EventMapPreviews::~EventMapPreviews()
{
    // The map is the host's child, not this object's, so it would stay behind without this. The
    // pointer is already null when the host has deleted it.
    if (m_map)
        m_map->deleteLater();
}

QString EventMapPreviews::keyOf(const QString& messageId, bool dark)
{
    return messageId + (dark ? QStringLiteral("#dark") : QStringLiteral("#light"));
}

MapView* EventMapPreviews::map() const
{
    return m_map.data();
}

bool EventMapPreviews::isPending(const QString& messageId, bool dark) const
{
    return m_pending.contains(keyOf(messageId, dark));
}

bool EventMapPreviews::isStored(const QString& messageId, bool dark) const
{
    return m_stored.contains(keyOf(messageId, dark));
}

// The pointer leads into m_images and holds only until a finished job inserts another picture, so
// use it within the same paint.
const QImage* EventMapPreviews::preview(const QString& chatId, const QString& messageId, const SystemEventData& data,
                                        bool dark)
{
    const QString key = keyOf(messageId, dark);
    const auto it = m_images.constFind(key);
    if (it != m_images.cend())
        return &*it;
    const auto failed = m_failedAt.constFind(key);
    // A failure at 5000 ms blocks the key until 35000 ms. No timer asks again: the next call after
    // that does.
    if (failed != m_failedAt.cend() && m_clock.elapsed() - *failed < kRetryAfterMs)
        return nullptr;
    if (!m_pending.contains(key)) {
        m_failedAt.remove(key);
        m_pending.insert(key);
        m_queue.push_back({chatId, messageId, data, dark});
        // Asked while the list paints: the map is made and shown after the paint.
        QMetaObject::invokeMethod(this, &EventMapPreviews::startNext, Qt::QueuedConnection);
    }
    return nullptr;
}

void EventMapPreviews::startNext()
{
    if (m_running || m_queue.empty())
        return;
    // Set before the coroutine starts, because it may run to its end at once and clear the flag
    // itself.
    m_running = true;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    detached(makePreview(std::move(job)), QStringLiteral("event map preview"));
}

MapView* EventMapPreviews::ensureMap(bool dark, LatLng centre)
{
    if (!m_host)
        return nullptr;
    if (!m_map) {
        MapOptions options;
        // Made where the first preview is, so no tiles are asked for elsewhere first.
        options.initialCenter = centre;
        options.initialZoom = kEventMapZoom;
        options.interactive = false;
        options.gestures = MapGesture::none;
        options.background = AppColors::greyLight;
        auto* map = new MapView(options, m_host);
        map->setObjectName(QStringLiteral("eventPreviewMap"));
        map->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Shown (so it lays out and loads its tiles) but outside the host's area: never on screen.
        map->setGeometry(-4 * MessageListMetrics::mapPreviewWidth, -4 * MessageListMetrics::mapPreviewHeight,
                         MessageListMetrics::mapPreviewWidth, MessageListMetrics::mapPreviewHeight);
        map->show();
        m_map = map;
        // Set to the opposite theme so that the check below is sure to give a new map its tiles.
        m_mapDark = !dark;
    }
    if (m_mapDark != dark) {
        m_map->setTileSource(buildMapTileLayer(dark));
        m_mapDark = dark;
    }
    return m_map.data();
}

QCoro::Task<> EventMapPreviews::makePreview(Job job)
{
    // The object may be deleted while the coroutine waits, so no member may be touched after a
    // co_await until this has been checked.
    auto alive = guard(this);
    Preview preview = co_await storedPreview(job.chatId, job.messageId, job.dark);
    if (!alive)
        co_return;
    if (preview.image.isNull()) {
        preview = co_await drawPreview(job);
        if (!alive)
            co_return;
    }
    const QString key = keyOf(job.messageId, job.dark);
    // Cleared with or without a picture; a key left here could not be asked for again.
    m_pending.remove(key);
    if (!preview.image.isNull()) {
        m_images.insert(key, preview.image);
        if (preview.stored)
            m_stored.insert(key);
    } else {
        m_failedAt.insert(key, m_clock.elapsed());
    }
    m_running = false;
    // Sent after a failure too. All results are recorded by now, so a slot that calls preview()
    // already sees them.
    Q_EMIT previewReady(job.messageId);
    startNext();
}

QCoro::Task<EventMapPreviews::Preview> EventMapPreviews::storedPreview(QString chatId, QString messageId, bool dark)
{
    Preview preview;
    const std::optional<QString> file = co_await MapImageCache::getCachedFile(chatId, messageId, dark);
    if (file) {
        // A file that cannot be decoded gives a null image and counts as not stored, so the map is
        // drawn again.
        preview.image = QImage(*file);
        preview.stored = !preview.image.isNull();
    }
    co_return preview;
}

QCoro::Task<EventMapPreviews::Preview> EventMapPreviews::drawPreview(Job job)
{
    auto alive = guard(this);
    const LatLng centre{job.data.lat().value_or(0), job.data.lng().value_or(0)};
    MapView* map = ensureMap(job.dark, centre);
    if (!map)
        co_return Preview{};
    // The map still shows the previous job's squares and place, so both are set for every job.
    map->setPolygons(eventMapPolygons(job.data));
    map->controller()->move(centre, kEventMapZoom);
    // Only a picture of every visible tile is kept; one with a failed tile is not.
    const std::optional<QByteArray> png = co_await captureMapSnapshot(map, kCaptureTimeoutMs, kCaptureScale);
    if (!alive)
        co_return Preview{};
    if (png) {
        const QByteArray& bytes = *png;
        co_await MapImageCache::saveImage(job.chatId, job.messageId, job.dark, bytes);
        // Read back from the cache, so the picture counts as stored only if the file can really be
        // read; otherwise the captured bytes serve. Nothing in this branch touches a member, so it
        // needs no further check of alive.
        Preview saved = co_await storedPreview(job.chatId, job.messageId, job.dark);
        if (saved.image.isNull())
            saved.image = QImage::fromData(bytes, "PNG");
        co_return saved;
    }
    // The map may have gone during the wait, so the guarded member is asked and not the local
    // pointer.
    if (m_map && m_map->isReady()) {
        // What the map shows now, missing tiles and all, for this run only.
        co_return Preview{m_map->renderToImage(kCaptureScale), false};
    }
    co_return Preview{};
}

}  // namespace zelmo
