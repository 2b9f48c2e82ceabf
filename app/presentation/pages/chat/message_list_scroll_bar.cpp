#include "presentation/pages/chat/message_list_scroll_bar.h"

#include "presentation/pages/chat/chat_background.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>

namespace zelmo {

void MessageListScrollBar::setBackdrop(ChatBackground* backdrop)
{
    m_backdrop = backdrop;
    setAttribute(Qt::WA_OpaquePaintEvent, backdrop != nullptr);
    update();
}

bool MessageListScrollBar::event(QEvent* event)
{
    const bool done = QScrollBar::event(event);
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
        // A style sheet's polish marks a scroll bar see-through again.
        setAttribute(Qt::WA_OpaquePaintEvent, m_backdrop != nullptr);
        m_ends = {};
        m_picturesKey = {};
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        m_ends = {};
        m_picturesKey = {};
        break;
    case QEvent::Hide: m_pressed = false; break;
    default: break;
    }
    return done;
}

void MessageListScrollBar::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    QScrollBar::mousePressEvent(event);
}

void MessageListScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QScrollBar::mouseReleaseEvent(event);
}

void MessageListScrollBar::paintEvent(QPaintEvent* event)
{
    const QRect handle = handleRect();
    m_paintedHandle = handle;
    m_paintedAtEnd = atEnd();
    QPainter p(this);
    if (m_backdrop)
        m_backdrop->paintUnder(p, this, event->rect());
    m_paintedFromPictures = paintPictures(p, event->rect(), handle);
    if (m_paintedFromPictures)
        return;
    p.end();
    QScrollBar::paintEvent(event);
}

// A step repaints where the handle was and is, not the whole bar: each row of the bar's backdrop
// is a separate stretch of memory. At either end the whole bar (a style may grey out its arrows
// there).
void MessageListScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderValueChange || m_paintedHandle.isNull() || m_transient || m_paintedAtEnd || atEnd())
        return QScrollBar::sliderChange(change);
    const QRect handle = handleRect();
    if (handle != m_paintedHandle)
        update(handle.united(m_paintedHandle));
}

// Asking the style for the handle costs about what painting it does: it is asked only when the
// range, page, size or look change, for the handle at both ends, and placed between them as the
// styles place it.
QRect MessageListScrollBar::handleRect()
{
    const HandleEnds ends{minimum(), maximum(), pageStep(), size(), invertedAppearance(), layoutDirection(), style()};
    if (!(ends == m_ends)) {
        m_ends = ends;
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.sliderPosition = option.sliderValue = option.minimum;
        const QRect atMinimum =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        option.sliderPosition = option.sliderValue = option.maximum;
        const QRect atMaximum =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        m_handleFirst = atMinimum.top() < atMaximum.top() ? atMinimum : atMaximum;
        m_handleSpan = std::abs(atMaximum.top() - atMinimum.top());
        m_upsideDown = option.upsideDown;
        // A bar that shows itself on scrolling repaints as its style does.
        m_transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this) != 0;
    }
    return m_handleFirst.translated(
        0, QStyle::sliderPositionFromValue(minimum(), maximum(), sliderPosition(), m_handleSpan, m_upsideDown));
}

// Painting a step through the style (a style sheet's above all) costs more than the step's other
// work: at rest the bar is drawn from what the style drew for it once. The pointer over the bar
// or a press on it shows states only the style knows; a bar that comes and goes, a horizontal one
// and a fractional pixel ratio are painted by the style.
bool MessageListScrollBar::paintPictures(QPainter& p, const QRect& area, const QRect& handle)
{
    if (m_transient || m_pressed || isSliderDown() || underMouse() || orientation() != Qt::Vertical)
        return false;
    // The pixels of what this paint goes to: the screen, or an image the bar is rendered into.
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const qreal ratio = target ? target->devicePixelRatioF() : devicePixelRatioF();
    if (ratio != std::floor(ratio))
        return false;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const PicturesKey key{size(), ratio, int(option.state), qint64(option.palette.cacheKey()), layoutDirection(),
                          style()};
    if (!(key == m_picturesKey)) {
        m_picturesKey = key;
        keepGroove(option);
        m_pictureSpan = -1;
        m_keptHandles.clear();
        m_handleChecked = false;
    }
    // A history that grows shortens the handle: only the handle is drawn again then.
    if (m_grooveUsable && (m_handleFirst != m_pictureHandle || m_handleSpan != m_pictureSpan)) {
        m_pictureHandle = m_handleFirst;
        m_pictureSpan = m_handleSpan;
        const auto kept = std::find_if(m_keptHandles.begin(), m_keptHandles.end(), [this](const KeptHandle& h) {
            return h.first == m_handleFirst && h.span == m_handleSpan;
        });
        if (kept != m_keptHandles.end()) {
            m_handle = kept->picture;
            m_handleUsable = kept->usable;
        } else {
            keepHandle(option);
            constexpr size_t kKeptHandles = 4;
            if (m_keptHandles.size() == kKeptHandles)
                m_keptHandles.erase(m_keptHandles.begin());
            m_keptHandles.push_back({m_handleFirst, m_handleSpan, m_handle, m_handleUsable});
        }
    }
    if (!m_grooveUsable || !m_handleUsable)
        return false;
    if (!m_grooveBlank)
        p.drawImage(area, m_groove, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    if (handle.intersects(area))
        p.drawImage(handle.topLeft(), m_handle);
    return true;
}

// What the style draws for the bar for one position of the handle, without the press or pointer
// states only the style knows.
static QImage drawnScrollBar(const QScrollBar* bar, const QStyleOptionSlider& option, qreal ratio,
                             QStyle::SubControls parts, int position)
{
    QImage image((QSizeF(bar->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QStyleOptionSlider o = option;
    o.subControls = parts;
    o.activeSubControls = QStyle::SC_None;
    o.sliderPosition = o.sliderValue = position;
    QPainter painter(&image);
    bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &o, &painter, bar);
    return image;
}

static constexpr QStyle::SubControls kScrollBarWithoutHandle =
    QStyle::SubControls(QStyle::SC_All) & ~QStyle::SubControls(QStyle::SC_ScrollBarSlider);

// The bar without its handle, kept only where it stays the same wherever the handle is.
void MessageListScrollBar::keepGroove(const QStyleOptionSlider& option)
{
    const qreal ratio = m_picturesKey.ratio;
    QImage groove = drawnScrollBar(this, option, ratio, kScrollBarWithoutHandle, minimum());
    m_grooveUsable = groove == drawnScrollBar(this, option, ratio, kScrollBarWithoutHandle, maximum());
    m_grooveBlank = true;
    for (int y = 0; y < groove.height() && m_grooveBlank; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(groove.constScanLine(y));
        m_grooveBlank = std::all_of(line, line + groove.width(), [](QRgb pixel) { return qAlpha(pixel) == 0; });
    }
    m_groove = std::move(groove);
}

// The handle alone, kept only where it adds up with the bar to exactly what the style paints with
// the handle at either end. That is checked once a look: a style that draws the handle the same
// wherever it lies does so at every length, and a paging history brings a new length every few
// steps, each check costing three drawings by the style where the handle alone costs one.
void MessageListScrollBar::keepHandle(const QStyleOptionSlider& option)
{
    const qreal ratio = m_picturesKey.ratio;
    const int top = m_upsideDown ? maximum() : minimum();
    const int bottom = m_upsideDown ? minimum() : maximum();
    const QRect area(m_handleFirst.topLeft() * ratio, m_handleFirst.size() * ratio);
    if (m_handleChecked) {
        // Over a blank bar the handle is what the whole bar shows where it lies.
        m_handle = drawnScrollBar(this, option, ratio, m_grooveBlank ? QStyle::SC_All : QStyle::SC_ScrollBarSlider, top)
                       .copy(area);
        m_handle.setDevicePixelRatio(ratio);
        m_handleUsable = true;
        return;
    }
    m_handleUsable = false;
    const QImage atTop = drawnScrollBar(this, option, ratio, QStyle::SC_All, top);
    m_handle =
        (m_grooveBlank ? atTop : drawnScrollBar(this, option, ratio, QStyle::SC_ScrollBarSlider, top)).copy(area);
    m_handle.setDevicePixelRatio(ratio);
    const auto composed = [&](int offset) {
        QImage image = m_groove;
        QPainter painter(&image);
        painter.drawImage(m_handleFirst.topLeft() + QPoint(0, offset), m_handle);
        return image;
    };
    m_handleUsable =
        composed(0) == atTop && composed(m_handleSpan) == drawnScrollBar(this, option, ratio, QStyle::SC_All, bottom);
    m_handleChecked = m_handleUsable;
}

}  // namespace zelmo
