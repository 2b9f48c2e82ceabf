/*
 * Plays a short emoji animation on an overlay that covers a host widget. play() creates the
 * overlay and starts its timer; each tick stores the progress and requests a repaint, and painting
 * turns that progress into scale, opacity and shift. The overlay is deleted once the animation
 * finishes, so the pointer from play() must not be used after that.
 */
#include "presentation/pages/chat/reaction_burst.h"

#include "core/theme/emoji_font.h"
#include "presentation/pages/chat/animation_curves.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace zelmo {

namespace {

// Progress through the part of the timeline from `start` to `end`, 0..1.
qreal within(qreal t, qreal start, qreal end)
{
    return std::clamp((t - start) / (end - start), 0.0, 1.0);
}

}  // namespace

BurstFrame reactionBurstFrame(qreal t)
{
    t = std::clamp(t, 0.0, 1.0);
    BurstFrame f;
    // The pieces meet at their borders: both give 1.25 at 0.30 and 1.0 at 0.45, so the size does
    // not jump.
    if (t < 0.30)
        f.scale = 1.25 * easeOutCurve().valueForProgress(within(t, 0, 0.30));
    else if (t < 0.45)
        f.scale = 1.25 - 0.25 * easeInCurve().valueForProgress(within(t, 0.30, 0.45));
    else
        f.scale = 1.0;
    if (t < 0.12)
        f.opacity = within(t, 0, 0.12);
    else if (t < 0.62)
        f.opacity = 1.0;
    else
        f.opacity = 1.0 - easeInCurve().valueForProgress(within(t, 0.62, 1.0));
    // At t = 0.81 the last part is half done: (0.81 - 0.62) / 0.38 = 0.5, which is then eased.
    f.shift = t < 0.62 ? 0.0 : -70.0 * easeInCurve().valueForProgress(within(t, 0.62, 1.0));
    return f;
}

ReactionBurst* ReactionBurst::play(QWidget* host, const QString& emoji)
{
    if (!host)
        return nullptr;
    auto* burst = new ReactionBurst(host, emoji);
    burst->m_animation->start();
    return burst;
}

ReactionBurst::ReactionBurst(QWidget* host, QString emoji) : QWidget(host), m_emoji(std::move(emoji))
{
    setObjectName(QStringLiteral("reactionBurst"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The size is taken once here; a later resize of the host is not followed.
    setGeometry(host->rect());
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kDurationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_t = v.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
}

void ReactionBurst::paintEvent(QPaintEvent*)
{
    const BurstFrame f = reactionBurstFrame(m_t);
    if (f.opacity <= 0 || f.scale <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred across, 0.15 of the half-height below the middle.
    const QPointF centre(width() / 2.0, height() / 2.0 * 1.15);
    p.translate(centre);
    p.scale(f.scale, f.scale);
    // This shift is multiplied by the scale set before it, but it is non-zero only after 0.62,
    // when the scale is 1.
    p.translate(0, f.shift);
    p.setOpacity(f.opacity);
    p.setFont(emojiFont(font(), 72));
    p.drawText(QRectF(-60, -60, 120, 120), Qt::AlignCenter, m_emoji);
}

}  // namespace zelmo
