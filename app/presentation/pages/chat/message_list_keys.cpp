// The message list from the keyboard: scrolling keys, the current message and its options.
#include "presentation/pages/chat/message_list_view.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme.h"
#include "presentation/pages/chat/message_list_model.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

namespace zelmo {

namespace {

// Room kept between the current row and the list's edge when it is scrolled into view.
constexpr qreal kCurrentMargin = 8;

// Menu counts with any modifier, F10 with Shift alone. Return and Enter must come unmodified,
// except that the keypad's Enter carries KeypadModifier, which is masked out; Ctrl+Return
// therefore stays an ordinary key.
bool opensOptions(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Menu)
        return true;
    if (key == Qt::Key_F10)
        return event->modifiers() == Qt::ShiftModifier;
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

void MessageListView::keyPressEvent(QKeyEvent* event)
{
    // A page is the viewport less 60 pixels, so some rows stay visible across the jump: 600 high
    // scrolls 540. The floor of 40 keeps a very low viewport moving.
    const qreal page = std::max<qreal>(40, viewport()->height() - 60);
    if (opensOptions(event)) {
        requestCurrentOptions();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_PageUp: scrollBy(page); break;
    case Qt::Key_PageDown: scrollBy(-page); break;
    // Row 0 is the newest and lies at the bottom, so going up the screen means a higher row
    // number. Positive scroll amounts likewise bring older rows into view.
    case Qt::Key_Up: moveCurrent(1); break;
    case Qt::Key_Down: moveCurrent(-1); break;
    case Qt::Key_End: animateToNewest(); break;
    // Returns before the accept below, leaving the base class to decide whether the key is
    // consumed.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void MessageListView::contextMenuEvent(QContextMenuEvent* event)
{
    // A keyboard request concerns the current row, wherever the pointer happens to be.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        if (requestCurrentOptions())
            event->accept();
        return;
    }
    const HitResult hit = hitAt(viewport()->mapFrom(this, event->pos()));
    // System messages have no options.
    if (hit.row < 0 || m_model->messageAt(hit.row).type() == MessageType::system)
        return;
    Q_EMIT contextMenuRequested(m_model->messageAt(hit.row), event->globalPos());
    event->accept();
}

// Steps towards older rows for a positive step, stopping at either end of the list. When the
// current message is unlisted or scrolled off screen, the step is not applied: the newest visible
// row becomes current instead.
void MessageListView::moveCurrent(int step)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    const QRect view = viewport()->rect();
    int row = m_model->rowOf(m_currentId);
    if (row < 0 || !rowRect(m_currentId).intersects(view)) {
        // From the newest row on screen.
        row = -1;
        for (int i = 0; i < rows && row < 0; ++i) {
            if (rowRect(m_model->messageAt(i).id()).intersects(view))
                row = i;
        }
        if (row < 0)
            return;
    } else {
        row = std::clamp(row + step, 0, rows - 1);
    }
    // The id is kept rather than the row number, which shifts when messages are inserted or
    // removed.
    m_currentId = m_model->messageAt(row).id();
    const QRect r = rowRect(m_currentId);
    // Its top edge first: a row taller than the list shows its beginning.
    if (r.top() < view.top() || r.height() > view.height())
        scrollBy(view.top() - r.top() + kCurrentMargin);
    else if (r.bottom() > view.bottom())
        scrollBy(view.bottom() - r.bottom() - kCurrentMargin);
    viewport()->update();
}

bool MessageListView::requestCurrentOptions()
{
    const int row = m_model->rowOf(m_currentId);
    if (row < 0)
        return false;
    const Message& message = m_model->messageAt(row);
    // System messages have no options.
    if (message.type() == MessageType::system)
        return false;
    const QRect r = rowRect(m_currentId);
    // The options are requested at the row's centre, in global coordinates as the signal's other
    // sender does.
    const QPoint at = r.isNull() ? viewport()->rect().center() : r.center();
    Q_EMIT contextMenuRequested(message, viewport()->mapToGlobal(at));
    return true;
}

void MessageListView::paintCurrentRing(QPainter& p)
{
    if (m_currentId.isEmpty() || !hasFocus())
        return;
    const QRect r = rowRect(m_currentId);
    if (r.isNull())
        return;
    // The 2-pixel pen straddles its path, so the 1-pixel inset above and below keeps the stroke
    // within the row. Saving the painter keeps pen and brush from leaking into later painting.
    p.save();
    p.setPen(QPen(schemeFor(this).primary, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(r).adjusted(3, 1, -3, -1), 8, 8);
    p.restore();
}

}  // namespace zelmo
