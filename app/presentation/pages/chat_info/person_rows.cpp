/*
 * Stores, paints and activates the rows of a people list. The delegate takes the whole PersonRow
 * from the model instead of asking for roles, then works inward from the leading edge: place mark,
 * avatar, and the texts in what is left. The score chip is painted before the texts because its
 * measured width decides how much room they get. The view passes both clicks and Enter through one
 * check before it emits rowActivated.
 */
#include "presentation/pages/chat_info/person_rows.h"

#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/text_direction.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace zelmo {

namespace {

// One fixed height for every row is what makes the view's uniform item sizes valid. The avatar
// keeps (64 - 40) / 2 = 12 pixels above and below.
constexpr int kRowHeight = 64;
constexpr int kAvatar = 40;

// The leading place number, or a medal drawn larger.
void paintPlaceMark(QPainter* p, const QFont& base, const ColorScheme& scheme, const PersonRow& row, const QRect& slot)
{
    QFont f = base;
    f.setPixelSize(row.medal ? 22 : 15);
    f.setWeight(row.medal ? QFont::Bold : QFont::Normal);
    p->setFont(f);
    p->setPen(scheme.onSurfaceVariant);
    p->drawText(slot, Qt::AlignCenter, row.placeMark);
}

// The round avatar in its colour with the emoji, or a person icon without one.
void paintAvatar(QPainter* p, const QStyleOptionViewItem& option, const PersonRow& row, const QRect& column)
{
    // Only the column's left edge counts; the vertical place comes from the row.
    const QRect& r = option.rect;
    const QRectF avatar(column.left(), r.top() + (r.height() - kAvatar) / 2.0, kAvatar, kAvatar);
    p->setPen(Qt::NoPen);
    p->setBrush(row.avatarColor);
    p->drawEllipse(avatar);
    if (!row.avatarEmoji.isEmpty()) {
        p->setFont(emojiFontFor(option.font, FontSize::headlineSmall, row.avatarEmoji));
        p->setPen(Qt::white);
        p->drawText(avatar, Qt::AlignCenter, row.avatarEmoji);
    } else {
        // The view may be missing from the option, so the ratio falls back to 1. The icon is 20
        // logical pixels wide, hence the shift by 10 to centre it.
        const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        const QPixmap icon = MaterialIcons::pixmap(MaterialIcons::person, 20, Qt::white, false, dpr);
        p->drawPixmap(QPointF(avatar.center().x() - 10, avatar.center().y() - 10), icon);
    }
}

// The trailing score chip; returns its width.
int paintChip(QPainter* p, const QFont& base, const ColorScheme& scheme, const QString& label, const QRect& r, bool rtl)
{
    QFont f = base;
    f.setPixelSize(FontSize::body);
    f.setBold(true);
    const QFontMetrics fm(f);
    // The padding is 10 pixels at each side and 4 above and below the text.
    const int w = fm.horizontalAdvance(label) + 20;
    const int h = fm.height() + 8;
    // QRect::right() is left + width - 1, hence the + 1. In a row from 0 to 399, a 50 pixel chip
    // starts at 399 - 16 - 50 + 1 = 334 and ends at 383, which leaves 16 pixels free.
    const QRect slot =
        rtl ? QRect(r.left() + 16, r.top(), w, r.height()) : QRect(r.right() - 16 - w + 1, r.top(), w, r.height());
    const QRectF chip(slot.left(), r.top() + (r.height() - h) / 2.0, w, h);
    QColor fill = scheme.primaryContainer;
    fill.setAlphaF(0.6);
    p->setBrush(fill);
    p->drawRoundedRect(chip, 12, 12);
    p->setFont(f);
    p->setPen(scheme.onPrimaryContainer);
    p->drawText(chip, Qt::AlignCenter, label);
    return w;
}

// The title and the optional subtitle, centred as a block in the text column.
void paintTexts(QPainter* p, const QFont& base, const ColorScheme& scheme, const PersonRow& row, const QRect& text,
                bool rtl)
{
    QFont titleFont = base;
    titleFont.setPixelSize(FontSize::title);
    if (row.titleAccent)
        titleFont.setWeight(QFont::DemiBold);
    const QFontMetrics tm(titleFont);
    QFont subFont = base;
    // Rows with a place mark use the smaller subtitle.
    subFont.setPixelSize(row.placeMark.isEmpty() ? 14 : 12);
    const QFontMetrics sm(subFont);
    // With a 20 pixel title line and a 16 pixel subtitle line the block is 38 high and starts 13
    // below the top of a 64 pixel row. Without a subtitle the title alone is centred.
    const int total = tm.height() + (row.subtitle ? sm.height() + 2 : 0);
    int y = text.top() + (text.height() - total) / 2;
    const Qt::LayoutDirection interface = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    p->setFont(titleFont);
    p->setPen(row.titleAccent ? scheme.primary : scheme.onSurface);
    // Not clipped to the font's own line height: marks and letters drawn from a fallback face
    // (a right-to-left interface picks a taller one) make the line taller, and a clip would cut
    // the descenders, the underscore of a "@user_name" among them. The texts are elided to width.
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip;
    drawContentText(*p, QRect(text.left(), y, text.width(), tm.height()), flags,
                    tm.elidedText(row.title, Qt::ElideRight, text.width()), interface);
    if (row.subtitle) {
        y += tm.height() + 2;
        p->setFont(subFont);
        p->setPen(scheme.onSurfaceVariant);
        drawContentText(*p, QRect(text.left(), y, text.width(), sm.height()), flags,
                        sm.elidedText(*row.subtitle, Qt::ElideRight, text.width()), interface);
    }
}

}  // namespace

void PersonRowModel::setRows(QList<PersonRow> rows)
{
    // The whole list is swapped inside a reset, so attached views drop their current row and
    // selection and no index from before may be kept.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int PersonRowModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PersonRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const PersonRow& row = m_rows.at(index.row());
    // The delegate does not use this text; it serves screen readers and the view's type-to-find.
    // "Ann" with the subtitle "@ann" gives two lines.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.subtitle ? row.title + QLatin1Char('\n') + *row.subtitle : row.title;
    return {};
}

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kRowHeight};
}

void PersonRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast fails for any other model, a proxy around this one included, and then nothing is
    // painted. Both early exits come before save(), so the painter's state stays balanced.
    const auto* model = qobject_cast<const PersonRowModel*>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const PersonRow& row = model->rowAt(index.row());
    const ColorScheme& scheme = schemeFor(option.widget);
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    // The keyboard's current row (State_HasFocus) shows like a chosen one: Enter opens it.
    const QStyle::State chosen = QStyle::State_Selected | QStyle::State_HasFocus;
    // Rows that cannot be tapped get no highlight. A chosen row is tinted at 10 percent and a
    // merely hovered one at 5, and chosen wins when both hold.
    if (row.tappable && (option.state & (QStyle::State_MouseOver | chosen))) {
        QColor hover = scheme.onSurface;
        hover.setAlphaF((option.state & chosen) ? 0.10 : 0.05);
        p->fillRect(r, hover);
    }
    // Lay out from the leading edge; mirrored for right-to-left.
    auto box = [&](int x, int width) {
        return rtl ? QRect(r.right() - x - width + 1, r.top(), width, r.height())
                   : QRect(r.left() + x, r.top(), width, r.height());
    };
    // The next free offset from the leading edge, whichever side that is. With a place mark the
    // avatar starts at 16 + 32 + 8 = 56 and the texts at 112; without one they start at 16 and 72.
    int x = 16;
    if (!row.placeMark.isEmpty()) {
        paintPlaceMark(p, option.font, scheme, row, box(x, 32));
        x += 32 + 8;
    }
    paintAvatar(p, option, row, box(x, kAvatar));
    x += kAvatar + 16;

    // Space kept free at the trailing edge: the margin, then the chip and a 12 pixel gap. A 50
    // pixel chip makes it 78, so a 400 pixel row whose texts start at 72 leaves them 250.
    int trailing = 16;
    if (row.chip)
        trailing += paintChip(p, option.font, scheme, *row.chip, r, rtl) + 12;
    const QRect text = rtl ? QRect(r.left() + trailing, r.top(), r.width() - x - trailing, r.height())
                           : QRect(r.left() + x, r.top(), r.width() - x - trailing, r.height());
    paintTexts(p, option.font, scheme, row, text, rtl);
    p->restore();
}

// The view does not take ownership of the model, which has to outlive it; the delegate is parented
// to the view and goes with it.
PersonListView::PersonListView(PersonRowModel* model, QWidget* parent) : QListView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new PersonRowDelegate(this));
    setMouseTracking(true);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { report(index.row()); });
}

// The single gate for mouse and keyboard: rows out of range or not tappable are dropped silently.
void PersonListView::report(int row)
{
    if (row >= 0 && row < m_model->rowCount() && m_model->rowAt(row).tappable)
        Q_EMIT rowActivated(row);
}

void PersonListView::keyPressEvent(QKeyEvent* event)
{
    // The key ends here even when report drops the row, so the base class does not handle it a
    // second time.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        report(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace zelmo
