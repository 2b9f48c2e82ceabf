#include "presentation/widgets/elided_label.h"

#include "core/utils/text_direction.h"

#include <QPainter>
#include <QStyle>

namespace zelmo {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, box.width());
    // Placed by the interface's direction, read in the text's own: the "…" follows its last letter.
    const Qt::Alignment placed = QStyle::visualAlignment(layoutDirection(), alignment());
    p.setLayoutDirection(contentDirection(text(), layoutDirection()));
    style()->drawItemText(&p, box, int(placed), palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace zelmo
