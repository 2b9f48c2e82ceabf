#pragma once

#include "domain/entities/system_event_data.h"
#include "presentation/widgets/map/map_layers.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>

class QWidget;

namespace zelmo {

class MapView;

// The location preview under a system message shows the map at this zoom around the event.
inline constexpr double kEventMapZoom = 12.5;

// The event's chat colour, AppColors::defaultChat when unset or unreadable.
QColor eventMapColor(const std::optional<QString>& chatColor);
// One 0.01° square per listed centre; the event's own square (by `isEventSquare`) filled at 0.55
// and bordered 2.5 px in the full colour, the others filled at 0.18 and bordered 1 px at 0.45.
QVector<MapPolygon> eventMapPolygons(const SystemEventData& data);

// Makes the previews of one message list, one at a time, with one map kept off screen: the stored
// snapshot when there is one, else the map is drawn, captured once every visible tile arrived and
// stored. A picture with a failed tile is shown for this run only and never stored, so the next
// run draws it again. Pictures are kept per message and theme.
class EventMapPreviews : public QObject {
    Q_OBJECT
public:
    // `host` carries the off-screen map (a child placed outside its area).
    explicit EventMapPreviews(QWidget* host);
    ~EventMapPreviews() override;

    // The picture when it is ready; otherwise asks for it (once) and gives nothing.
    const QImage* preview(const QString& chatId, const QString& messageId, const SystemEventData& data, bool dark);
    bool isPending(const QString& messageId, bool dark) const;
    // Whether the shown picture of the message came from a stored file.
    bool isStored(const QString& messageId, bool dark) const;
    MapView* map() const;

Q_SIGNALS:
    void previewReady(const QString& messageId);

private:
    struct Job {
        QString chatId;
        QString messageId;
        SystemEventData data;
        bool dark = false;
    };
    static QString keyOf(const QString& messageId, bool dark);
    void startNext();
    struct Preview {
        QImage image;
        bool stored = false;  // read from the image cache (kept across runs)
    };
    QCoro::Task<> makePreview(Job job);
    // The cached picture of the message's map, if there is one.
    static QCoro::Task<Preview> storedPreview(QString chatId, QString messageId, bool dark);
    // The map drawn for the job and, when every tile came in, cached.
    QCoro::Task<Preview> drawPreview(Job job);
    MapView* ensureMap(bool dark, LatLng centre);

    QPointer<QWidget> m_host;
    QPointer<MapView> m_map;
    bool m_mapDark = false;
    std::deque<Job> m_queue;
    QSet<QString> m_pending;
    bool m_running = false;
    QHash<QString, QImage> m_images;
    QSet<QString> m_stored;
    // Nothing could be drawn (the list was hidden, say): asked again only after a while.
    QHash<QString, qint64> m_failedAt;
    QElapsedTimer m_clock;
};

}  // namespace zelmo
