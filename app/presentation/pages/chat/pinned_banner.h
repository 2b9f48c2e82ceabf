#pragma once

#include <QStringList>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace zelmo {

struct ColorScheme;

// The bar over the message list that shows one pinned message: a pin mark, an accent bar, the
// pin's text on one line and, with more than one pin, a next control. A changed index slides the
// new text down into place in 250 ms while the old one leaves upwards.
class PinnedBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlideMs = 250;

    explicit PinnedBanner(QWidget* parent = nullptr);

    // The pins' texts (newest pin first) and the stored index, clamped to the list.
    void setPins(const QStringList& texts, int index);
    int index() const { return m_index; }
    const QString& shownText() const { return m_shown; }
    bool hasNext() const { return m_texts.size() > 1; }
    // The next control's area (empty without one) and the slide's progress (1 when still).
    QRect nextRect() const;
    qreal slideProgress() const { return m_t; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void nextRequested();
    // A tap anywhere but on the next control.
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRectF textRect() const;
    void paintBackground(QPainter& p, const ColorScheme& scheme);
    void paintMarks(QPainter& p, const ColorScheme& scheme);
    void paintText(QPainter& p, const ColorScheme& scheme);

    QStringList m_texts;
    int m_index = -1;
    QString m_shown;
    QString m_previous;
    qreal m_t = 1;
    QVariantAnimation* m_slide = nullptr;
};

}  // namespace zelmo
