/*
 * Paints the backgrounds, section headers and text lines of list rows straight onto a caller's
 * painter. Text is handled in two steps: a constructor does the costly work of breaking and
 * cutting it for one width, and draw() then only places the result, so a change of width, text or
 * prefix colour needs a new object while a change of position or body colour does not. A subtitle
 * is laid out whole first, and its last shown line is laid out a second time only when text is
 * left over. Copies of a shaped object share the same layout.
 */
#include "presentation/pages/chats/chat_list_paint.h"

#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/text_format.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace zelmo {

void paintRowBackground(QPainter& p, const QRectF& row, const ColorScheme& s, bool selected, bool hovered, bool focused,
                        bool filled)
{
    // The selection tint is translucent, so a selected row gets the surface under it even when the
    // caller asked for no fill.
    if (filled || selected)
        p.fillRect(row, s.surface);
    if (selected) {
        QColor tint = s.primaryContainer.isValid() ? s.primaryContainer : s.primary;
        tint.setAlphaF(0.35f);
        p.fillRect(row, tint);
    }
    if (hovered || focused) {
        QColor over = s.onSurface;
        // Focus wins over hover: a row with both gets one 0.08 layer, not the sum of the two.
        over.setAlphaF(focused ? 0.08f : 0.04f);
        p.fillRect(row, over);
    }
    QPen border(s.outlineVariant);
    border.setWidthF(0.5);
    p.setPen(border);
    // The line's centre sits 0.25 above the bottom edge, so its 0.5 width ends on the edge and
    // stays inside the row.
    p.drawLine(QPointF(row.left(), row.bottom() - 0.25), QPointF(row.right(), row.bottom() - 0.25));
}

int subtitleLineCount(const QString& text, const QFont& font, qreal width)
{
    if (text.isEmpty())
        return 1;
    const QFontMetricsF fm(font);
    QString flat = text;
    // Line breaks count as spaces, as in ShapedSubtitle, so "a\nb" is measured as one run and can
    // still take one line.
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
    QList<QTextLayout::FormatRange> formats = emojiFormats(layout.text(), layout.font());
    if (prefixSize > 0) {
        QTextLayout::FormatRange range;
        range.start = 0;
        range.length = int(prefixSize);
        range.format.setForeground(prefixColor);
        range.format.setFontWeight(QFont::DemiBold);
        formats.prepend(range);
    }
    layout.setFormats(formats);
    const qreal lineH = QFontMetricsF(layout.font()).lineSpacing();
    // Kept shaped: without it the layout drops its glyphs at endLayout and shapes again per draw.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines.size() * lineH));
        lines.push_back(line);
        // Stops one line past maxLines: that extra line is never drawn, it only tells the caller
        // that text is left over. With maxLines 2, a text of five lines returns three.
        if (lines.size() > maxLines)
            break;
    }
    layout.endLayout();
    return lines;
}

// The rest of the text from `start` on one line, cut with an ellipsis; what is left of the
// prefix keeps its colour and weight.
std::shared_ptr<QTextLayout> elidedLine(const QString& text, int start, qsizetype prefixSize, const QColor& prefixColor,
                                        const QTextOption& option, const QFont& font, qreal width)
{
    const QFontMetricsF fm(font);
    // How much of the prefix falls on this line: with a prefix of 7 characters, a line starting at
    // 0 has 7 left and one starting at 20 has none.
    const qsizetype prefixLeft = std::max<qsizetype>(0, prefixSize - start);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    const QString head = text.mid(start, prefixLeft);
    // The elision below measures everything in the normal weight, but the prefix is drawn in
    // DemiBold. The difference is taken off the width first: a prefix 40 wide that is 44 in bold
    // leaves 4 less, so the ellipsis still fits.
    const qreal boldExtra = QFontMetricsF(bold).horizontalAdvance(head) - fm.horizontalAdvance(head);
    auto layout =
        std::make_shared<QTextLayout>(fm.elidedText(text.mid(start), Qt::ElideRight, width - boldExtra), font);
    QTextOption oneLine = option;
    oneLine.setWrapMode(QTextOption::NoWrap);
    // The cut text can be shorter than the prefix, so the coloured range is limited to what
    // remains.
    layOutSubtitle(*layout, oneLine, std::min(prefixLeft, layout->text().size()), prefixColor, width, 1);
    return layout;
}

}  // namespace

ShapedLine::ShapedLine(const QString& text, const QFont& font, const QTextOption& option, qreal width)
    : m_layout(std::make_shared<QTextLayout>(text, font))
{
    QTextOption oneLine = option;
    oneLine.setWrapMode(QTextOption::NoWrap);
    m_layout->setTextOption(oneLine);
    m_layout->setCacheEnabled(true);  // drawn many times: the glyphs stay
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    // The option's alignment works within this width. The text is neither wrapped nor cut here, so
    // a longer one runs past it.
    if (line.isValid())
        line.setLineWidth(width);
    m_layout->endLayout();
}

void ShapedLine::draw(QPainter& p, const QRectF& rect) const
{
    if (!m_layout || m_layout->lineCount() == 0)
        return;
    const QTextLine line = m_layout->lineAt(0);
    line.draw(&p, QPointF(rect.left(), rect.top() + (rect.height() - line.height()) / 2));
}

ShapedSubtitle::ShapedSubtitle(const QString& prefix, const QString& body, const QFont& font, const QColor& prefixColor,
                               qreal width, int maxLines, bool rightToLeft)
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
    m_layout = std::make_shared<QTextLayout>(text, font);
    const QList<QTextLine> lines = layOutSubtitle(*m_layout, option, prefix.size(), prefixColor, width, maxLines);
    m_lineHeight = QFontMetricsF(font).lineSpacing();
    const int shown = std::min<int>(int(lines.size()), maxLines);
    m_fullLines = shown;
    if (lines.size() > maxLines && shown > 0) {
        // The last shown line is replaced by a cut one: three lines laid out with maxLines 2 give
        // one full line plus the elided one. With maxLines 1 no full line is left and the elided
        // one starts at the beginning of the text.
        m_fullLines = shown - 1;
        QTextOption lastLine = option;
        // A line that starts beyond the prefix holds message text only, so it takes the message's
        // direction; one that still holds part of the prefix keeps the interface's.
        if (lines[shown - 1].textStart() > prefix.size())
            lastLine.setTextDirection(bodyDirection);
        m_elided = elidedLine(text, lines[shown - 1].textStart(), prefix.size(), prefixColor, lastLine, font, width);
    }
}

void ShapedSubtitle::draw(QPainter& p, const QPointF& topLeft, const QColor& bodyColor) const
{
    if (!m_layout)
        return;
    p.save();
    // The pen colours the body only; the prefix has its own colour in the layout's formats, which
    // overrides the pen.
    p.setPen(bodyColor);
    for (int i = 0; i < m_fullLines; ++i)
        m_layout->lineAt(i).draw(&p, topLeft);
    // Full lines carry their own vertical offset from the layout, but the elided line lies at 0 in
    // a layout of its own and is moved down past them here.
    if (m_elided && m_elided->lineCount() > 0)
        m_elided->lineAt(0).draw(&p, QPointF(topLeft.x(), topLeft.y() + m_fullLines * m_lineHeight));
    p.restore();
}

void paintSubtitle(QPainter& p, const QRectF& rect, const QString& prefix, const QString& body, const QFont& font,
                   const QColor& bodyColor, const QColor& prefixColor, int maxLines, bool rightToLeft)
{
    ShapedSubtitle(prefix, body, font, prefixColor, rect.width(), maxLines, rightToLeft)
        .draw(p, rect.topLeft(), bodyColor);
}

QRectF mirroredIn(const QRectF& rect, qreal rowWidth, bool rightToLeft)
{
    if (!rightToLeft)
        return rect;
    // `rect` is measured from the row's left edge at 0. In a row 300 wide, a rectangle from 16 to
    // 56 moves to 244 to 284, keeping its gap of 16 on the other side.
    return QRectF(rowWidth - rect.right(), rect.top(), rect.width(), rect.height());
}

void paintSectionHeader(QPainter& p, const QRectF& row, const QString& title, const QFont& base, const QColor& color,
                        bool rightToLeft)
{
    QFont f = TextFormat{TypeRole::small, QFont::DemiBold}.font(base);
    // Set before the title is measured, so the elision counts the spacing too.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.save();
    p.setFont(f);
    p.setPen(color);
    p.drawText(row.adjusted(16, 12, -16, -4),
               (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignBottom,
               QFontMetrics(f).elidedText(title, Qt::ElideRight, int(row.width() - 32)));
    p.restore();
}

}  // namespace zelmo
