/*
 * Lets the user edit a short list of tags, shown as wrapping chips above an input row. The editor
 * owns the list and the chips hold a copy for drawing, so changes run one way: a click on a chip's
 * × only emits an index, the editor removes that tag, and sync() hands the new list back. Typed
 * tags go through the shared tag rule and then the same sync(), followed by tagsChanged(). Within
 * the chips, one layout function feeds the height, the painting and the hit test, which keeps them
 * in step.
 */
#include "presentation/pages/point_edit/point_tags_editor.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/point_edit/point_form_rules.h"
#include "presentation/widgets/form_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zelmo {

namespace {
}  // namespace

// ----------------------------------------------------------------------------- tags editor

PointTagsEditor::PointTagsEditor(QStringList tags, QWidget* parent) : QWidget(parent), m_tags(std::move(tags))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Spacing::sm);
    m_header = formSectionHeader(this);
    column->addWidget(m_header);
    m_limit = formHint(this);
    column->addWidget(m_limit);
    m_chips = new PointTagChips(this);
    // The index refers to the list that sync() last handed to the chips, so both lists must keep
    // the same order.
    connect(m_chips, &PointTagChips::removeRequested, this, [this](int index) {
        if (index >= 0 && index < m_tags.size())
            m_tags.removeAt(index);
        sync();
        Q_EMIT tagsChanged();
    });
    column->addWidget(m_chips);
    // The field and its button share a container so that sync() can hide them together.
    m_row = new QWidget(this);
    auto* line = new QHBoxLayout(m_row);
    line->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(m_row);
    m_field->setObjectName(QStringLiteral("tagField"));
    connect(m_field, &QLineEdit::returnPressed, this, &PointTagsEditor::addTyped);
    line->addWidget(m_field, 1);
    m_add = new QPushButton(m_row);
    m_add->setObjectName(QStringLiteral("addTagButton"));
    Theme::setVariant(m_add, Theme::ButtonVariant::text);
    m_add->setIcon(MaterialIcons::icon(MaterialIcons::add, 20, QPalette::Highlight));
    connect(m_add, &QPushButton::clicked, this, &PointTagsEditor::addTyped);
    line->addWidget(m_add);
    column->addWidget(m_row);
    // Both calls use the widgets made above, so they have to come last. The starting tags are
    // shown without emitting tagsChanged().
    retranslate();
    sync();
}

// A refused tag stays in the field for the user to correct, and no signal goes out.
void PointTagsEditor::addTyped()
{
    if (!addPointTag(m_tags, m_field->text()))
        return;
    m_field->clear();
    sync();
    Q_EMIT tagsChanged();
}

// Must follow each change to m_tags. A fifth tag hides the input row, and removing one brings it
// back.
void PointTagsEditor::sync()
{
    m_chips->setTags(m_tags);
    m_chips->setVisible(!m_tags.isEmpty());
    m_row->setVisible(m_tags.size() < kMaxPointTags);
}

void PointTagsEditor::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_header->setText(l10n.pointTags());
    m_limit->setText(l10n.pointTagsLimit());
    m_field->setPlaceholderText(l10n.pointTagsHint());
}

void PointTagsEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------------------------- tag chips

namespace {
constexpr int kChipHeight = 32;
constexpr int kChipGap = 8;
constexpr int kRemoveSize = 14;

int textWidth(const QFontMetricsF& fm, const QString& text)
{
    // An advance of 20.3 gives 22, and exactly 20 gives 21.
    return int(std::ceil(fm.horizontalAdvance(text))) + 1;
}

// The text rectangle inside a chip, beside its ×.
QRect chipTextRect(const QRect& chip, bool rtl)
{
    // The × side gives up 8 + 14 + 6 = 28 pixels and the other side 12. These are the same 40
    // pixels that chipRects() adds to the text width, so change both together.
    return rtl ? chip.adjusted(8 + kRemoveSize + 6, 0, -12, 0) : chip.adjusted(12, 0, -(8 + kRemoveSize + 6), 0);
}
}  // namespace

PointTagChips::PointTagChips(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void PointTagChips::setTags(QStringList tags)
{
    m_tags = std::move(tags);
    // New tags may wrap into a different number of rows, so the layout has to ask for the height
    // again; update() alone would only repaint.
    updateGeometry();
    update();
}

// Lays the chips out from the leading edge and mirrors each one only at the end, so rows break
// alike in both directions. With a width of 300, chips of 120, 100 and 90 start at 0 and 128, and
// the third, due at 236, would end at 326, so it opens a row at y = 40. In a right-to-left layout
// the first chip's left edge is 300 − 0 − 120 = 180.
QList<QRect> PointTagChips::chipRects(int width) const
{
    QList<QRect> out;
    const QFontMetricsF fm(font());
    int x = 0, y = 0;
    for (const QString& tag : m_tags) {
        // Rounded up with a pixel to spare: a chip sized to the rounded-down advance cuts even "#a".
        const int w = std::min(width, 12 + textWidth(fm, tag) + 6 + kRemoveSize + 8);
        // The x > 0 test keeps a chip that fills the whole width from leaving an empty row above
        // it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        QRect r(x, y, w, kChipHeight);
        if (layoutDirection() == Qt::RightToLeft)
            r.moveLeft(width - x - w);
        out.append(r);
        x += w + kChipGap;
    }
    return out;
}

QRect PointTagChips::removeRect(int index) const
{
    const QList<QRect> rects = chipRects(width());
    if (index < 0 || index >= rects.size())
        return {};
    const QRect r = rects.at(index);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside the rectangle: a chip 70 wide at 0 has right() 69,
    // which puts the × at 47.
    const int x = rtl ? r.left() + 8 : r.right() - 8 - kRemoveSize;
    return {x, r.center().y() - kRemoveSize / 2, kRemoveSize, kRemoveSize};
}

QString PointTagChips::shownText(int index) const
{
    const QList<QRect> rects = chipRects(width());
    if (index < 0 || index >= rects.size())
        return {};
    const QString& tag = m_tags.at(index);
    const QFontMetricsF fm(font());
    const int room = chipTextRect(rects.at(index), layoutDirection() == Qt::RightToLeft).width();
    // A chip that was not capped at the row's width has exactly the room its text needs, so it is
    // never cut.
    return textWidth(fm, tag) <= room ? tag : fm.elidedText(tag, Qt::ElideRight, room);
}

int PointTagChips::heightForWidth(int width) const
{
    const QList<QRect> rects = chipRects(width);
    // bottom() is also an inner pixel, hence the + 1: two rows end at 71 and need 72. Without tags
    // the height is 0.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

QSize PointTagChips::sizeHint() const
{
    // 300 is only a nominal width for the hint; the real height follows from the width the layout
    // gives.
    return {300, heightForWidth(300)};
}

void PointTagChips::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = schemeFor(this);
    const QList<QRect> rects = chipRects(width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < rects.size(); ++i) {
        const QRect r = rects.at(i);
        p.setPen(QPen(s.outlineVariant, 1));
        p.setBrush(s.secondaryContainer);
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the chip.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(s.onSecondaryContainer);
        drawContentText(p, chipTextRect(r, rtl), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText(i),
                        layoutDirection());
        p.drawPixmap(removeRect(i).topLeft(),
                     MaterialIcons::pixmap(MaterialIcons::close, kRemoveSize, s.onSecondaryContainer, false,
                                           devicePixelRatioF()));
    }
}

void PointTagChips::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_tags.size(); ++i) {
        // The target grows from 14 to 26 pixels square, which still fits the chip's height of 32,
        // so rows do not compete for a click.
        if (removeRect(i).adjusted(-6, -6, 6, 6).contains(event->position().toPoint())) {
            // The loop must end here: a directly connected slot has already replaced m_tags by the
            // time the emit returns, so later indexes would mean other tags.
            Q_EMIT removeRequested(i);
            return;
        }
    }
}

}  // namespace zelmo
