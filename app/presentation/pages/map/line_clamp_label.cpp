/*
 * Breaks a text into a limited number of lines and paints them. linesFor does the breaking for one
 * width, and both heightForWidth and paintEvent go through it, so the height asked of the layout
 * fits the lines drawn. Nothing is cached: a new text or font only needs the layout told through
 * updateGeometry.
 */
#include "presentation/pages/map/line_clamp_label.h"

#include "core/utils/text_direction.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace zelmo {

// At least one line is kept, since linesFor compares against m_maxLines - 1 and would never reach
// its elided line with a limit of 0.
LineClampLabel::LineClampLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void LineClampLabel::setTextColor(const QColor& color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

QStringList LineClampLabel::linesFor(int width) const
{
    QStringList out;
    if (m_text.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(contentDirection(m_text, layoutDirection()));
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a limit of 2, the first line is added at size 0 and the second meets size 1, so it
        // takes everything from its start onwards. elidedText returns that unchanged if it fits.
        if (out.size() == m_maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            const QString rest = m_text.mid(line.textStart()).simplified();
            out << fontMetrics().elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

int LineClampLabel::heightForWidth(int width) const
{
    const int lines = int(linesFor(width).size());
    return lines * fontMetrics().lineSpacing();
}

QSize LineClampLabel::sizeHint() const
{
    const int w = std::min(fontMetrics().horizontalAdvance(m_text), 400);
    // An empty text has width 0; asking for at least 1 keeps the width valid, and the height still
    // comes out as 0.
    return {w, heightForWidth(std::max(w, 1))};
}

QSize LineClampLabel::minimumSizeHint() const
{
    return {0, m_text.isEmpty() ? 0 : fontMetrics().lineSpacing()};
}

void LineClampLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int spacing = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : linesFor(width())) {
        drawContentText(p, QRect(0, y, width(), spacing), Qt::AlignLeft | Qt::AlignTop, line, layoutDirection());
        y += spacing;
    }
}

void LineClampLabel::changeEvent(QEvent* event)
{
    // Both changes can move the line breaks and with them the height, so the layout has to ask
    // again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
