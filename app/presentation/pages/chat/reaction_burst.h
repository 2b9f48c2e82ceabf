#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace zelmo {

// One moment of the reaction burst: the emoji's scale, opacity and upward shift in pixels.
struct BurstFrame {
    qreal scale = 0;
    qreal opacity = 0;
    qreal shift = 0;
};
// The burst at `t` (0..1 of its 850 ms): scale 0 → 1.25 (ease-out, first 30 %), back to 1 (ease-in,
// next 15 %), then held; opacity 0 → 1 (first 12 %), held, → 0 (ease-in, last 38 %); shift 0, then
// up to −70 px (ease-in, last 38 %).
BurstFrame reactionBurstFrame(qreal t);

// The large emoji that flies up over the window when a reaction is added. It takes no input,
// plays once and removes itself.
class ReactionBurst : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 850;
    static ReactionBurst* play(QWidget* host, const QString& emoji);

    const QString& emoji() const { return m_emoji; }
    qreal progress() const { return m_t; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReactionBurst(QWidget* host, QString emoji);

    QString m_emoji;
    qreal m_t = 0;
    QVariantAnimation* m_animation = nullptr;
};

}  // namespace zelmo
