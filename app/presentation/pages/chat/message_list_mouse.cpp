// The message list under the pointer: what a point hits, where a row lies, clicks and the cursor.
#include "presentation/pages/chat/message_list_view.h"

#include "presentation/pages/chat/message_list_model.h"

#include <QMouseEvent>

namespace zelmo {

namespace {
// Turns a point in row coordinates into the part hit. For a chip it also looks up which emoji was
// hit, since hitTest tells only that it was a chip; for other parts the emoji stays empty.
MessageListView::HitResult hitInRow(int row, const MessageLayout& l, QPointF rowPoint)
{
    MessageListView::HitResult hit{row, l.hitTest(rowPoint), {}};
    if (hit.part == MessageLayout::Hit::chip) {
        for (const MessageLayout::Chip& chip : l.chips) {
            if (chip.rect.contains(rowPoint))
                hit.chipEmoji = chip.emoji;
        }
    }
    return hit;
}
}  // namespace

// Finds the row under a viewport point by walking outwards from the anchor row, first up through
// older rows, then down through newer ones, stopping at the viewport's edges. Callers check for a
// negative row before using the result.
MessageListView::HitResult MessageListView::hitAt(QPoint point)
{
    const int rows = m_model->rowCount();
    // The anchor row's bottom edge. With it at 500 and heights of 60 and 40, the anchor covers 440
    // up to 500 and the next older row 400 up to 440; the lower edge is exclusive, so adjoining
    // rows never both match.
    qreal y = bottomLine() + m_gap;
    for (int i = m_anchorRow; i < rows && y > 0; ++i) {
        const MessageLayout& l = layoutAt(i);
        const qreal top = y - heightAt(i);
        if (point.y() >= top && point.y() < y)
            return hitInRow(i, l, QPointF(point.x(), point.y() - top));
        y = top;
    }
    // Back to the anchor's bottom edge, which is the top of the next newer row.
    y = bottomLine() + m_gap;
    for (int i = m_anchorRow - 1; i >= 0 && y < viewport()->height(); --i) {
        const MessageLayout& l = layoutAt(i);
        const qreal h = heightAt(i);
        if (point.y() >= y && point.y() < y + h)
            return hitInRow(i, l, QPointF(point.x(), point.y() - y));
        y += h;
    }
    return {};
}

// Places a row in viewport coordinates by summing heights from the anchor, using the same origin
// as hitAt. The result may lie outside the viewport, so callers test for intersection; an unlisted
// id gives a null rectangle.
QRect MessageListView::rowRect(const QString& id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return {};
    qreal y = bottomLine() + m_gap;
    if (row >= m_anchorRow) {
        // The row's own height is included, which makes y its top: for anchor 3 and row 5, the
        // heights of 3, 4 and 5 are subtracted.
        for (int i = m_anchorRow; i <= row; ++i)
            y -= heightAt(i);
        return QRect(0, int(y), viewport()->width(), int(heightAt(row)));
    }
    // Here the row itself is left out, as y already runs along top edges: for anchor 3 and row 1,
    // only row 2's height is added.
    for (int i = m_anchorRow - 1; i > row; --i)
        y += heightAt(i);
    return QRect(0, int(y), viewport()->width(), int(heightAt(row)));
}

void MessageListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const HitResult hit = hitAt(event->position().toPoint());
        if (hit.row >= 0 && hit.part == MessageLayout::Hit::chip && !hit.chipEmoji.isEmpty()) {
            Q_EMIT reactionChipActivated(m_model->messageAt(hit.row), hit.chipEmoji);
            event->accept();
            return;
        }
        if (hit.row >= 0 && hit.part == MessageLayout::Hit::mapPreview) {
            Q_EMIT mapPreviewActivated(m_model->messageAt(hit.row));
            event->accept();
            return;
        }
        if (hit.row >= 0 && hit.part == MessageLayout::Hit::openPoint) {
            const Message& m = m_model->messageAt(hit.row);
            const MessageLayout& l = layoutAt(hit.row);
            // Without a point id there is nothing to open, and the press goes on to the base
            // class.
            if (l.event && l.event->pointId()) {
                Q_EMIT openPointActivated(m, *l.event->pointId());
                event->accept();
                return;
            }
        }
        if (hit.row >= 0 && (hit.part == MessageLayout::Hit::avatar || hit.part == MessageLayout::Hit::label)) {
            const Message& m = m_model->messageAt(hit.row);
            if (m.sender() && m.sender()->username() && !m.sender()->username()->isEmpty()) {
                Q_EMIT senderActivated(m);
                event->accept();
                return;
            }
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

// The cursor is set again on each move, so it returns to an arrow once the pointer leaves a link.
// Avatars and labels show the hand under the same username condition that a press requires.
void MessageListView::mouseMoveEvent(QMouseEvent* event)
{
    const HitResult hit = hitAt(event->position().toPoint());
    bool link = false;
    if (hit.row >= 0 && (hit.part == MessageLayout::Hit::chip || hit.part == MessageLayout::Hit::mapPreview ||
                         hit.part == MessageLayout::Hit::openPoint))
        link = true;
    else if (hit.row >= 0 && (hit.part == MessageLayout::Hit::avatar || hit.part == MessageLayout::Hit::label)) {
        const Message& m = m_model->messageAt(hit.row);
        link = m.sender() && m.sender()->username() && !m.sender()->username()->isEmpty();
    }
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}

}  // namespace zelmo
