#pragma once

#include <QImage>
#include <QPointer>
#include <QScrollBar>

#include <vector>

class QStyleOptionSlider;

namespace zelmo {

class ChatBackground;

// The message list's scroll bar. Over the chat's layer it draws the layer under itself, so a step
// repaints the bar alone and not the layer's widget behind it; a step that leaves the handle on
// the same pixels repaints nothing (a long chat moves it less than a pixel a wheel step). At rest
// it paints what the style drew for it once, kept as pictures.
class MessageListScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    void setBackdrop(ChatBackground* backdrop);
    // Whether the last paint came from the kept pictures rather than from the style.
    bool paintedFromPictures() const { return m_paintedFromPictures; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool atEnd() const { return sliderPosition() == minimum() || sliderPosition() == maximum(); }
    QRect handleRect();
    bool paintPictures(QPainter& p, const QRect& area, const QRect& handle);
    void keepGroove(const QStyleOptionSlider& option);
    void keepHandle(const QStyleOptionSlider& option);

    struct HandleEnds {
        int minimum = 0;
        int maximum = 0;
        int pageStep = 0;
        QSize size;
        bool inverted = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle* style = nullptr;
        bool operator==(const HandleEnds&) const = default;
    };
    HandleEnds m_ends;
    QRect m_handleFirst;  // the handle at the top
    int m_handleSpan = 0;
    bool m_upsideDown = false;
    bool m_transient = false;
    QPointer<ChatBackground> m_backdrop;
    QRect m_paintedHandle;
    bool m_paintedAtEnd = false;

    // What the style draws for the bar at rest, for one look: the bar without its handle and the
    // handle alone, each usable only where the two add up to the style's own painting.
    struct PicturesKey {
        QSize size;
        qreal ratio = 0;
        int state = 0;
        qint64 palette = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle* style = nullptr;
        bool operator==(const PicturesKey&) const = default;
    };
    PicturesKey m_picturesKey;
    QRect m_pictureHandle;  // the handle at the top its picture was drawn for
    int m_pictureSpan = -1;
    QImage m_groove;
    QImage m_handle;
    bool m_grooveBlank = true;
    bool m_grooveUsable = false;
    bool m_handleUsable = false;
    bool m_handleChecked = false;  // a handle of this look added up with the bar at both ends
    // The handles of the last few lengths: while a history pages in, its estimated length and so
    // the handle's wander back and forth by a pixel, and drawing one through the style costs as
    // much as several steps.
    struct KeptHandle {
        QRect first;
        int span = 0;
        QImage picture;
        bool usable = false;
    };
    std::vector<KeptHandle> m_keptHandles;  // the newest last
    bool m_pressed = false;
    bool m_paintedFromPictures = false;
};

}  // namespace zelmo
