#include "presentation/pages/chats/chat_list_paint.h"

#include "core/theme/color_scheme.h"
#include "core/theme/text_format.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zelmo {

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
QList<QTextLine> layOutSubtitle(QTextLayout& layout, const QTextOption& option, qsizetype prefixSize,
                                const QColor& prefixColor, qreal width, int maxLines)
{
    layout.setTextOption(option);
    if (prefixSize > 0) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(prefixSize);
        range.format.setForeground(prefixColor);
        range.format.setFontWeight(QFont::DemiBold);
        layout.setFormats({range});
    }
    const qreal lineH = QFontMetricsF(layout.font()).lineSpacing();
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
                     const QColor& prefixColor, const QTextOption& option, const QFont& font)
{
    const QFontMetricsF fm(font);
    const qsizetype prefixLeft = std::max<qsizetype>(0, prefixSize - start);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    const QString head = text.mid(start, prefixLeft);
    const qreal boldExtra = QFontMetricsF(bold).horizontalAdvance(head) - fm.horizontalAdvance(head);
    QTextLayout layout(fm.elidedText(text.mid(start), Qt::ElideRight, rect.width() - boldExtra), font);
    QTextOption oneLine = option;
    oneLine.setWrapMode(QTextOption::NoWrap);
    const QList<QTextLine> lines = layOutSubtitle(layout, oneLine, std::min(prefixLeft, layout.text().size()), prefixColor,
                                                  rect.width(), 1);
    if (!lines.isEmpty())
        lines.first().draw(&p, QPointF(rect.left(), top));
}

}  // namespace

void paintSubtitle(QPainter& p, const QRectF& rect, const QString& prefix, const QString& body, const QFont& font,
                   const QColor& bodyColor, const QColor& prefixColor, int maxLines, bool rightToLeft)
{
    const Qt::LayoutDirection interface = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    QString flatBody = body;
    flatBody.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The message reads in its own direction; behind an interface prefix ("Draft: ") it is
    // isolated so the prefix keeps the interface's order.
    const QString text = prefix.isEmpty() ? flatBody : prefix + isolatedText(flatBody);
    const Qt::LayoutDirection bodyDirection = contentDirection(flatBody, interface);
    QTextOption option(interfaceAlignment(Qt::AlignLeft, interface));
    option.setTextDirection(prefix.isEmpty() ? bodyDirection : interface);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    const QList<QTextLine> lines = layOutSubtitle(layout, option, prefix.size(), prefixColor, rect.width(), maxLines);
    const qreal lineH = QFontMetricsF(font).lineSpacing();
    p.save();
    p.setPen(bodyColor);
    p.setFont(font);
    const int shown = std::min<int>(int(lines.size()), maxLines);
    const bool cut = lines.size() > maxLines;
    for (int i = 0; i < shown; ++i) {
        if (i == shown - 1 && cut) {
            QTextOption lastLine = option;
            if (lines[i].textStart() > prefix.size())
                lastLine.setTextDirection(bodyDirection);
            paintElidedLine(p, rect, rect.top() + i * lineH, text, lines[i].textStart(), prefix.size(), prefixColor,
                            lastLine, font);
        } else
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
    QFont f = TextFormat{TypeRole::small, QFont::DemiBold}.font(base);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(row.adjusted(16, 12, -16, -4), (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignBottom,
               QFontMetrics(f).elidedText(title, Qt::ElideRight, int(row.width() - 32)));
    p.restore();
}

}  // namespace zelmo
