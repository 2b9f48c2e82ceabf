// The message list's painting: rows copied from their kept pictures over the background.
#include "presentation/pages/chat/message_list_view.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/theme.h"
#include "presentation/pages/chat/chat_background.h"
#include "presentation/pages/chat/event_map_preview.h"
#include "presentation/pages/chat/message_list_model.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zelmo {

namespace {
constexpr int kClockDelayMs = 500;
}  // namespace

// The sending clock shows once a message has been sending for a while; `nextClock` gets the
// nearest time one is due.
bool MessageListView::sendingClockShown(const Message& m, qint64 now, qint64& nextClock)
{
    if (m.status() != MessageStatus::sending) {
        if (!m_sendingSince.isEmpty())
            m_sendingSince.remove(m.id());
        return false;
    }
    auto it = m_sendingSince.find(m.id());
    if (it == m_sendingSince.end())
        it = m_sendingSince.insert(m.id(), now);
    const qint64 waited = now - *it;
    const bool shown = waited >= kClockDelayMs;
    if (!shown && (nextClock < 0 || kClockDelayMs - waited < nextClock))
        nextClock = kClockDelayMs - waited;
    return shown;
}

// One row at `top`, collapsing towards its top and fading while it is deleted; answers the
// height it took.
qreal MessageListView::paintRow(QPainter& p, int row, const MessageLayout& layout, qreal top, MessagePaintContext& ctx,
                                qint64 now, qint64& nextClock)
{
    const Message& m = m_model->messageAt(row);
    // The highlight changes every frame while it runs: it lies under the kept picture.
    const qreal highlight = (!m_highlightId.isEmpty() && m.id() == m_highlightId) ? m_highlight : 0;
    ctx.highlight = 0;
    ctx.mapPreview = nullptr;
    if (!layout.mapPreview.isNull() && layout.event)
        ctx.mapPreview = m_previews->preview(m.chatId(), m.id(), *layout.event, ctx.dark);
    ctx.showClock = sendingClockShown(m, now, nextClock);
    const qreal factor = rowFactor(m.id());
    if (factor <= 0)
        return 0;
    p.save();
    // On whole device pixels: a kept picture is then a plain copy.
    p.translate(0, std::round(top * m_paintRatio) / m_paintRatio);
    if (factor < 1) {
        p.setClipRect(QRectF(0, 0, viewport()->width(), layout.height * factor));
        p.setOpacity(factor);
    }
    if (highlight > 0)
        paintRowHighlight(p, *ctx.scheme, highlight, ctx.rowWidth, layout.height);
    if (const QImage* picture = rowPicture(m, layout, ctx))
        p.drawImage(QPointF(picture->offset()), *picture);
    else
        paintMessageRow(p, m, layout, ctx);
    p.restore();
    return layout.height * factor;
}

const QImage* MessageListView::rowPicture(const Message& m, const MessageLayout& layout, const MessagePaintContext& ctx)
{
    const qreal ratio = m_paintRatio;
    const RowPictureCache::Look look{layout.serial, m_look * 2 + (ctx.dark ? 1 : 0), ratio, ctx.showClock,
                                     ctx.mapPreview ? ctx.mapPreview->cacheKey() : 0};
    if (const QImage* kept = m_pictures.find(m.id(), look))
        return kept;
    // Only the part of the row that has paint: most of a row's width is empty, and every frame
    // blends what it keeps.
    QRectF content;
    for (const QRectF& r : {layout.avatar, layout.bubble, layout.systemBox, layout.mapPreview, layout.openPoint})
        content = r.isEmpty() ? content : content.united(r);
    for (const MessageLayout::Chip& chip : layout.chips)
        content = content.united(chip.rect);
    // A little room for antialiased edges.
    const int left = std::max(0, int(std::floor(content.left())) - 2);
    const int right = std::min(int(ctx.rowWidth), int(std::ceil(content.right())) + 2);
    const QSize size = (QSizeF(right - left, layout.height) * ratio).toSize();
    if (content.isEmpty() || size.isEmpty() || !m_pictures.accepts(qint64(size.width()) * size.height() * 4))
        return nullptr;
    qCDebug(lcChatPaint) << "picture" << QRect(QPoint(), size);
    QImage picture = m_pictures.blank(size, ratio);
    picture.setOffset(QPoint(left, 0));
    {
        QPainter p(&picture);
        p.translate(-left, 0);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The picture is blank: a kept avatar may be copied in.
        MessagePaintContext onBlank = ctx;
        onBlank.avatars = &m_avatars;
        paintMessageRow(p, m, layout, onBlank);
    }
    return m_pictures.keep(m.id(), look, std::move(picture));
}

void MessageListView::paintEvent(QPaintEvent* event)
{
    qCDebug(lcChatPaint) << "list" << event->rect();
    QPainter p(viewport());
    if (m_backdrop)
        m_backdrop->paintUnder(p, viewport(), event->rect());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int rows = m_model->rowCount();
    const bool firstPaint = m_lastPaintedOldest < 0;
    m_lastPaintedOldest = -1;
    if (AppTheme::hasKeyboardFocus(this)) {
        // Reached with Tab: a ring round the list, under the rows.
        p.save();
        p.setPen(QPen(schemeFor(this).primary, 2));
        p.drawRoundedRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1), 6, 6);
        p.restore();
    }
    if (rows == 0)
        return;
    MessagePaintContext ctx;
    ctx.scheme = &schemeFor(this);
    ctx.dark = ctx.scheme->dark;
    // The fonts the rows were laid out with (kept up to date with the list's font).
    ctx.fonts = &m_cache.fonts();
    ctx.rowWidth = viewport()->width();
    // Pictures are painted for the pixels of what this paint goes to (the screen, or an image
    // the list is rendered into).
    const QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    m_paintRatio = target ? target->devicePixelRatioF() : viewport()->devicePixelRatioF();
    const qreal ratio = m_paintRatio;
    // Four screens of pictures, at least 8 MiB; the rows used longest ago go first.
    m_pictures.setBudget(
        std::max<qint64>(8 << 20, qint64(4 * 4 * ratio * ratio * viewport()->width() * viewport()->height())));
    const qint64 now = nowMs();
    qint64 nextClock = -1;
    // From the anchor row up to the top, then below it down to the bottom.
    qreal y = bottomLine() + m_gap;
    for (int i = m_anchorRow; i < rows && y > 0; ++i) {
        const MessageLayout& layout = layoutAt(i);
        const qreal top = y - layout.height * rowFactor(m_model->messageAt(i).id());
        paintRow(p, i, layout, top, ctx, now, nextClock);
        m_lastPaintedOldest = i;
        m_lastPaintedOldestTop = top;
        y = top;
    }
    y = bottomLine() + m_gap;
    for (int i = m_anchorRow - 1; i >= 0 && y < viewport()->height(); --i)
        y += paintRow(p, i, layoutAt(i), y, ctx, now, nextClock);
    paintCurrentRing(p);
    m_pictures.trim();
    if (nextClock >= 0)
        scheduleClockRepaint(nextClock + 1);
    // The first paint tells how much room is left above (a short list asks for older messages).
    if (firstPaint)
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT scrolled(); }, Qt::QueuedConnection);
}

bool MessageListView::isClockShown(const QString& id) const
{
    const auto it = m_sendingSince.constFind(id);
    return it != m_sendingSince.cend() && nowMs() - *it >= kClockDelayMs;
}

}  // namespace zelmo
