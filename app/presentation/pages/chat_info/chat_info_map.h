#pragma once

#include "domain/entities/chat.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace zelmo {

class MapView;

// The territory preview of the chat info page: a placeholder when the chat has no squares, else
// the stored snapshot of its map when there is one of the box's shape, else the live map, which is
// captured (once every visible tile arrived) and stored for the next time; a box widened or
// narrowed past the snapshot's shape takes a new one. Theme changes look up the other theme's
// snapshot. A click opens the territory page.
class ChatInfoMapPreview : public QWidget {
    Q_OBJECT
public:
    enum class Mode { placeholder, live, cached };

    explicit ChatInfoMapPreview(QWidget* parent = nullptr);
    ~ChatInfoMapPreview() override;

    // Starts over when the chat's id or squares changed.
    void setChat(const Chat& chat);
    void setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }

    Mode mode() const { return m_mode; }
    bool isDark() const { return m_dark; }
    MapView* liveMap() const;
    const QString& cachedFile() const { return m_cachedFile; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restart();
    // A picture at the box's width, the live map until it is taken.
    void retake();
    void showLive();
    QString cacheKey() const;
    void showCached(const QString& file, QImage image);
    void placeChip();
    void retranslate();
    QCoro::Task<> initCache(quint64 generation);
    QCoro::Task<> captureAndCache(quint64 generation);

    std::optional<Chat> m_chat;
    Mode m_mode = Mode::placeholder;
    bool m_dark = false;
    bool m_captured = false;
    quint64 m_generation = 0;
    QString m_cachedFile;
    QImage m_cachedImage;
    QPointer<QWidget> m_map;  // the live MapView
    QWidget* m_chip = nullptr;
    QLabel* m_chipText = nullptr;
    QLabel* m_placeholder = nullptr;
    std::function<void()> m_onOpen;
};

// What the live map draws: the squares' outlines and the points its camera fits.
struct InfoMapGeometry {
    QList<QList<QPair<double, double>>> outlines;  // (latitude, longitude) per vertex
    QList<QPair<double, double>> fitPoints;
};
InfoMapGeometry infoMapGeometry(const Chat& chat);

}  // namespace zelmo
