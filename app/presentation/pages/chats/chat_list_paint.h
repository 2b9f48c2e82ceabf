#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace zelmo {

struct ColorScheme;

// Painting pieces shared by the chats page's delegates.

// Selected rows: primary container at 35 % over the surface; a 0.5 bottom border in the
// outline-variant colour; a light hover and focus tint.
void paintRowBackground(QPainter& p, const QRectF& row, const ColorScheme& scheme, bool selected, bool hovered,
                        bool focused, bool filled = true);

// Lines (1 or 2) the text takes at a width.
int subtitleLineCount(const QString& text, const QFont& font, qreal width);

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
