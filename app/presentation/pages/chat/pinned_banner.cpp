#include "presentation/pages/chat/pinned_banner.h"

#include "core/utils/text_direction.h"
#include "core/utils/text_rules.h"

#include "presentation/pages/chat/animation_curves.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QVariantAnimation>

#include <algorithm>

namespace zelmo {

namespace {
constexpr int kHeight = 44;  // 8 + the 28-pixel bar + 8
constexpr int kNextArea = 40;

constexpr TextFormat kTextFormat{TypeRole::compact};
}  // namespace

PinnedBanner::PinnedBanner(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pinnedBanner"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toReal();
        update(textRect().toAlignedRect());
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        m_t = 1;
        m_previous.clear();
        update();
    });
}

QSize PinnedBanner::sizeHint() const
{
    return {320, kHeight};
}

QSize PinnedBanner::minimumSizeHint() const
{
    return {120, kHeight};
}

void PinnedBanner::setPins(const QStringList& texts, int index)
{
    m_texts = texts;
    const int clamped = texts.isEmpty() ? 0 : std::clamp(index, 0, int(texts.size()) - 1);
    const QString text = texts.isEmpty() ? QString() : texts.at(clamped);
    const bool moved = m_index >= 0 && clamped != m_index && !m_shown.isEmpty();
    if (moved) {
        m_previous = m_shown;
        m_t = 0;
        m_slide->stop();
        m_slide->start();
    }
    m_index = clamped;
    m_shown = text;
    update();
}

QRect PinnedBanner::nextRect() const
{
    if (!hasNext())
        return {};
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // 12 px from the edge to the 22-pixel glyph; the area around it takes the click.
    const int glyphStart = rtl ? 12 : width() - 12 - 22;
    return {glyphStart + 11 - kNextArea / 2, 0, kNextArea, height()};
}

QRectF PinnedBanner::textRect() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal start = 12 + 14 + 8 + 2 + 8;
    const qreal end = hasNext() ? 12 + 22 + 8 : 12;
    const qreal w = std::max<qreal>(0, width() - start - end);
    return QRectF(rtl ? end : start, 0, w, height());
}

void PinnedBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = schemeFor(this);
    paintBackground(p, scheme);
    paintMarks(p, scheme);
    paintText(p, scheme);
}

// The tinted fill, the line under it and the keyboard ring.
void PinnedBanner::paintBackground(QPainter& p, const ColorScheme& scheme)
{
    QColor fill = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
    fill.setAlphaF(0.4f);
    p.fillRect(rect(), fill);
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), scheme.primary);
    if (AppTheme::hasKeyboardFocus(this)) {
        p.setPen(QPen(scheme.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

// The pin and the bar at the start, the arrow to the next pin at the end.
void PinnedBanner::paintMarks(QPainter& p, const ColorScheme& scheme)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto at = [&](qreal x, qreal w) { return rtl ? width() - x - w : x; };
    const qreal mid = height() / 2.0;
    p.setFont(MaterialIcons::font(14));
    p.setPen(scheme.primary);
    p.drawText(QRectF(at(12, 14), mid - 7, 14, 14), Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::pushPin));
    p.fillRect(QRectF(at(12 + 14 + 8, 2), mid - 14, 2, 28), scheme.primary);
    if (hasNext()) {
        const QPixmap next =
            MaterialIcons::pixmap(MaterialIcons::keyboardArrowRight, 22, scheme.primary, rtl, devicePixelRatioF());
        p.drawPixmap(QPointF(rtl ? 12 : width() - 12 - 22, mid - 11), next);
    }
}

// The text: the new one slides down from one line above while fading in; the old one leaves
// upwards, fading out.
void PinnedBanner::paintText(QPainter& p, const ColorScheme& scheme)
{
    const QRectF box = textRect();
    const QFont font = kTextFormat.font(this->font());
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.height();
    p.save();
    p.setClipRect(box);
    p.setFont(font);
    p.setPen(scheme.onSurface);
    const auto drawLine = [&](const QString& text, qreal progress) {
        if (progress <= 0 || text.isEmpty())
            return;
        const qreal eased = easeOutCurve().valueForProgress(progress);
        p.setOpacity(eased);
        const QString line = metrics.elidedText(onOneLine(text), Qt::ElideRight, box.width());
        // At the start of the row, but running in the text's own direction (so an English pin in
        // an Arabic window keeps its ellipsis at its end).
        QTextOption option = contentTextOption(line, Qt::AlignLeft | Qt::AlignVCenter, layoutDirection());
        option.setWrapMode(QTextOption::NoWrap);
        // The painter's direction is the one the text is laid out in: the widget's would turn
        // "Welcome!" into "!Welcome" in a right-to-left window.
        p.setLayoutDirection(option.textDirection());
        p.drawText(box.translated(0, -(1 - eased) * lineHeight), line, option);
    };
    drawLine(m_previous, 1 - m_t);
    drawLine(m_shown, m_t);
    p.restore();
}

void PinnedBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    if (nextRect().contains(event->position().toPoint()))
        Q_EMIT nextRequested();
    else
        Q_EMIT activated();
    event->accept();
}

void PinnedBanner::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        if (hasNext())
            Q_EMIT nextRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zelmo
