#include "presentation/pages/chats/chat_list_paint.h"

#include "core/theme/color_scheme.h"
#include "core/theme/tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zelmo {

QFont fontOfSize(const QFont& base, int pixelSize, int weight)
{
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

void paintRowBackground(QPainter& p, const QRectF& row, const ColorScheme& s, bool selected, bool hovered,
                        bool focused, bool filled)
{
    if (filled || selected)
        p.fillRect(row, s.surface);
    if (selected) {
        QColor tint = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
        tint.setAlphaF(0.35f);
        p.fillRect(row, tint);
    }
    if (hovered || focused) {
        QColor over = s.onSurface;
        over.setAlphaF(focused ? 0.08f : 0.04f);
        p.fillRect(row, over);
    }
    QPen border(s.outlineVariant);
    border.setWidthF(0.5);
    p.setPen(border);
    p.drawLine(QPointF(row.left(), row.bottom() - 0.25), QPointF(row.right(), row.bottom() - 0.25));
}

int subtitleLineCount(const QString& text, const QFont& font, qreal width)
{
    if (text.isEmpty())
        return 1;
    const QFontMetricsF fm(font);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (fm.horizontalAdvance(flat) <= width)
        return 1;
    return 2;
}

namespace {

// The subtitle's lines at the rect's width, one more than shown when the text is longer.
QList<QTextLine> layOutSubtitle(QTextLayout& layout, const QString& prefix, const QFont& font, const QColor& prefixColor,
                                qreal width, int maxLines, bool rightToLeft)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    if (!prefix.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(prefix.size());
        range.format.setForeground(prefixColor);
        range.format.setFontWeight(QFont::DemiBold);
        layout.setFormats({range});
    }
    const qreal lineH = QFontMetricsF(font).lineSpacing();
    layout.beginLayout();
    QList<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines.size() * lineH));
        lines.push_back(line);
        if (lines.size() > maxLines)
            break;
    }
    layout.endLayout();
    return lines;
}

// The rest of the text from `start` on one line at `top`, cut with an ellipsis; what is left of
// the prefix keeps its colour and weight.
void paintElidedLine(QPainter& p, const QRectF& rect, qreal top, const QString& text, int start, qsizetype prefixSize,
                     const QFont& font, const QColor& bodyColor, const QColor& prefixColor, bool rightToLeft)
{
    const QFontMetricsF fm(font);
    const qreal lineH = fm.lineSpacing();
    const int prefixLeft = std::max(0, int(prefixSize) - start);
    QString elided = fm.elidedText(text.mid(start), Qt::ElideRight, rect.width());
    qreal x = rect.left();
    if (prefixLeft > 0) {
        const QString head = elided.left(prefixLeft);
        QFont bold = font;
        bold.setWeight(QFont::DemiBold);
        p.setFont(bold);
        p.setPen(prefixColor);
        p.drawText(QRectF(x, top, rect.width(), lineH), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, head);
        x += QFontMetricsF(bold).horizontalAdvance(head);
        elided = elided.mid(head.size());
        p.setFont(font);
        p.setPen(bodyColor);
    }
    if (rightToLeft && prefixLeft == 0) {
        p.setLayoutDirection(Qt::RightToLeft);
        p.drawText(QRectF(rect.left(), top, rect.width(), lineH), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter, elided);
    } else {
        p.drawText(QRectF(x, top, rect.right() - x, lineH), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, elided);
    }
}

}  // namespace

void paintSubtitle(QPainter& p, const QRectF& rect, const QString& prefix, const QString& body, const QFont& font,
                   const QColor& bodyColor, const QColor& prefixColor, int maxLines, bool rightToLeft)
{
    QString text = prefix + body;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(text, font);
    const QList<QTextLine> lines = layOutSubtitle(layout, prefix, font, prefixColor, rect.width(), maxLines, rightToLeft);
    const qreal lineH = QFontMetricsF(font).lineSpacing();
    p.save();
    p.setPen(bodyColor);
    p.setFont(font);
    const int shown = std::min<int>(int(lines.size()), maxLines);
    const bool cut = lines.size() > maxLines;
    for (int i = 0; i < shown; ++i) {
        if (i == shown - 1 && cut)
            paintElidedLine(p, rect, rect.top() + i * lineH, text, lines[i].textStart(), prefix.size(), font, bodyColor,
                            prefixColor, rightToLeft);
        else
            lines[i].draw(&p, rect.topLeft());
    }
    p.restore();
}

QRectF mirroredIn(const QRectF& rect, qreal rowWidth, bool rightToLeft)
{
    if (!rightToLeft)
        return rect;
    return QRectF(rowWidth - rect.right(), rect.top(), rect.width(), rect.height());
}

void paintSectionHeader(QPainter& p, const QRectF& row, const QString& title, const QFont& base, const QColor& color,
                        bool rightToLeft)
{
    QFont f = fontOfSize(base, FontSize::small, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(row.adjusted(16, 12, -16, -4), (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignBottom,
               QFontMetrics(f).elidedText(title, Qt::ElideRight, int(row.width() - 32)));
    p.restore();
}

}  // namespace zelmo
