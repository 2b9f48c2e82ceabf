/*
 * Provides two plain-text labels that do their own painting: one shortens its text to a single
 * line, the other wraps it, even inside words. The wrapping label measures and paints through the
 * same layOutLines, so the height it reports to the layout matches the lines it draws. Both take
 * the reading direction from the text, with the widget's direction passed along as context.
 */
#include "presentation/widgets/elided_label.h"

#include "core/utils/text_direction.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace zelmo {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // The text's width is ignored by the layout, so a long text can be squeezed and elided instead
    // of widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    // Placed by the interface's direction, read in the text's own: the "…" follows its last letter.
    const Qt::Alignment placed = QStyle::visualAlignment(layoutDirection(), alignment());
    // Set after the alignment was resolved, so the text's direction affects the reading order and
    // not the side it is placed on.
    p.setLayoutDirection(contentDirection(text(), layoutDirection()));
    style()->drawItemText(&p, box, int(placed), palette(), isEnabled(), shown, foregroundRole());
}

namespace {

// Lays the text out in centred lines of `width`; returns its height.
qreal layOutLines(QTextLayout& layout, int width, Qt::LayoutDirection interface)
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(contentDirection(layout.text(), interface));
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A layout may ask for width 0 or less; at least 1 is used.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

BreakingLabel::BreakingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag on the policy, layouts would not ask for a height that depends on the
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize BreakingLabel::sizeHint() const
{
    // Rounded up with a spare pixel so the text does not wrap at its own natural width: 57.3
    // becomes 59.
    const int width = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1;
    return {width, heightForWidth(width)};
}

// A few letters wide: the text takes as many lines as it needs.
QSize BreakingLabel::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 3, metrics.height()};
}

int BreakingLabel::heightForWidth(int width) const
{
    if (text().isEmpty())
        return 0;
    QTextLayout layout(text(), font());
    return int(std::ceil(layOutLines(layout, width, layoutDirection())));
}

void BreakingLabel::paintEvent(QPaintEvent*)
{
    QTextLayout layout(text(), font());
    const qreal height = layOutLines(layout, width(), layoutDirection());
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // Centred vertically; when the lines are taller than the label the offset stays 0, so the
    // first line remains visible and the end is cut.
    layout.draw(&p, QPointF(0, std::max(0.0, (this->height() - height) / 2)));
}

}  // namespace zelmo
