#pragma once

// Fetches and keeps the tiles of one map view. Internal to the map widget.

#include "presentation/widgets/map/map_tile_source.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelmo {

struct TileKey {
    int z = 0, x = 0, y = 0;
    bool operator==(const TileKey& o) const { return z == o.z && x == o.x && y == o.y; }
};
inline size_t qHash(const TileKey& k, size_t seed = 0)
{
    return ::qHash((quint64(k.z) << 48) ^ (quint64(k.x) << 24) ^ quint64(k.y), seed);
}

struct TileStats {
    int requested = 0;  // requests started
    int aborted = 0;    // requests dropped because their tile left the view
    int loaded = 0;     // tiles that arrived and decoded
    int failed = 0;     // tiles that did not
};

// Tiles are shared by every map of the process through a memory LRU (decoded, per theme) over a
// disk cache. The tile network manager is separate from the API's, so tile caching never touches
// API answers.
class TileLoader : public QObject {
    Q_OBJECT
public:
    explicit TileLoader(MapTileSource source, QObject* parent = nullptr);
    ~TileLoader() override;

    const MapTileSource& source() const { return m_source; }

    // The tiles the view shows now, most important first: missing ones are requested, requests
    // for tiles no longer wanted are aborted.
    void setWanted(const QVector<TileKey>& tiles);

    // A decoded tile when it is in memory (nullptr otherwise).
    const QImage* image(const TileKey& key) const;
    // 0..1: how far the tile has faded in (1 for tiles that were already in memory).
    double opacity(const TileKey& key) const;
    bool isFading() const;
    bool hasFailed(const TileKey& key) const { return m_failed.contains(key); }

    // Every wanted tile has arrived or failed.
    bool isSettled() const;
    // Settled, and none of the wanted tiles failed.
    bool isComplete() const;
    const TileStats& stats() const { return m_stats; }

    static QNetworkAccessManager* network();
    // Drops the decoded tiles kept in memory (tests and benchmarks start cold with it).
    static void clearMemoryCache();
    // Puts a decoded tile into the shared memory cache as if it had arrived (benchmarks).
    static void putInMemory(const MapTileSource& source, const TileKey& key, const QImage& image);

Q_SIGNALS:
    void tileArrived();
    void settled();

private:
    void start(const TileKey& key);
    void finished(const TileKey& key, QNetworkReply* reply);
    void checkSettled();

    MapTileSource m_source;
    QString m_memoryName;  // the source's name in the shared memory cache, looked up every frame
    QVector<TileKey> m_wanted;
    QSet<TileKey> m_wantedSet;
    QHash<TileKey, QNetworkReply*> m_inFlight;
    QSet<TileKey> m_failed;
    QHash<TileKey, qint64> m_arrivedAt;  // ms on m_clock, for the fade-in
    QElapsedTimer m_clock;
    TileStats m_stats;
    bool m_wasSettled = false;
};

}  // namespace zelmo
