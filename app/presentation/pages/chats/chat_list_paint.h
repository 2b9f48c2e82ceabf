#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;
class QTextOption;

namespace zelmo {

struct ColorScheme;

// Painting pieces shared by the chats page's delegates.

// Selected rows: primary container at 35 % over the surface; a 0.5 bottom border in the
// outline-variant colour; a light hover and focus tint.
void paintRowBackground(QPainter& p, const QRectF& row, const ColorScheme& scheme, bool selected, bool hovered,
                        bool focused, bool filled = true);

// Lines (1 or 2) the text takes at a width.
int subtitleLineCount(const QString& text, const QFont& font, qreal width);

// One line of text shaped once for a width and drawn as often as needed: a row keeps these
// while its texts and width stay, so a repaint shapes nothing.
class ShapedLine {
public:
    ShapedLine() = default;
    ShapedLine(const QString& text, const QFont& font, const QTextOption& option, qreal width);
    // Centred vertically in `rect`, which has the width the line was shaped for.
    void draw(QPainter& p, const QRectF& rect) const;

private:
    std::shared_ptr<QTextLayout> m_layout;
};

// A subtitle (see paintSubtitle) shaped once for a width.
class ShapedSubtitle {
public:
    ShapedSubtitle() = default;
    ShapedSubtitle(const QString& prefix, const QString& body, const QFont& font, const QColor& prefixColor,
                   qreal width, int maxLines, bool rightToLeft);
    void draw(QPainter& p, const QPointF& topLeft, const QColor& bodyColor) const;
    int lineCount() const { return m_fullLines + (m_elided ? 1 : 0); }

private:
    std::shared_ptr<QTextLayout> m_layout;  // the lines shown in full
    std::shared_ptr<QTextLayout> m_elided;  // the last line, cut, when the text is longer
    int m_fullLines = 0;
    qreal m_lineHeight = 0;
};

// Up to maxLines lines of `prefix` (in prefixColor, weight 600) followed by `body`, the last line
// elided when the text is longer.
void paintSubtitle(QPainter& p, const QRectF& rect, const QString& prefix, const QString& body, const QFont& font,
                   const QColor& bodyColor, const QColor& prefixColor, int maxLines, bool rightToLeft = false);

// A rectangle of a row laid out left to right, mirrored for right-to-left rows.
QRectF mirroredIn(const QRectF& rect, qreal rowWidth, bool rightToLeft);

// A section header: size 12, weight 600, letter spacing 0.5, padding 16/12/4.
constexpr int kSectionHeaderHeight = 34;
void paintSectionHeader(QPainter& p, const QRectF& row, const QString& title, const QFont& base, const QColor& color,
                        bool rightToLeft = false);

}  // namespace zelmo
