/*
 * Draws the rows of the settings lists and reports clicks on their actions. The model holds a flat
 * list of SettingsRow values that is replaced as a whole; the delegate measures and paints them,
 * and the view turns a click or Enter into actionRequested with the row number. Painting,
 * measuring and hit testing take the action's place from actionRect(), so what is drawn is also
 * what can be clicked. sizeHint() and paint() have to agree on text width, fonts and line heights,
 * or the wrapped lines would be cut off.
 */
#include "presentation/pages/settings/settings_list.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/theme.h"
#include "core/utils/text_direction.h"
#include "presentation/pages/chats/chat_list_paint.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace zelmo {

namespace {

// Text starts 16 + 40 + 16 = 72 pixels from the row's leading edge, whether or not there is
// anything to draw in the leading area.
constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr int kLeading = 40;
constexpr int kGap = 16;

constexpr TextFormat kTitleFormat{TypeRole::title};
constexpr TextFormat kLineFormat{TypeRole::compact, QFont::Normal, Theme::ColorRole::onSurfaceVariant};
constexpr TextFormat kActionFormat{TypeRole::body, QFont::Medium, Theme::ColorRole::primary};
constexpr TextFormat kBadgeFormat{TypeRole::caption};
constexpr TextFormat kAvatarFormat{TypeRole::headlineSmall, QFont::Normal, Theme::ColorRole::onAccent};

// The height of 1e6 leaves room for any number of wrapped lines. The floor of 20 keeps a very
// narrow view from passing a zero or negative width.
qreal wrappedHeight(const QString& text, const QFont& font, qreal width)
{
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, std::max<qreal>(width, 20), 1e6), Qt::TextWordWrap, text)
        .height();
}

// The width the title and lines get in a row of that width.
qreal textWidth(const SettingsRow& row, const QRect& rowRect, const QFont& font)
{
    // Only the width is used, so the direction passed doesn't matter. A row 400 wide with a 40
    // pixel glyph action leaves 400 - 32 - 40 - 16 - 48 = 264 for text.
    const QRect action = SettingsRowDelegate::actionRect(row, rowRect, font, false);
    return rowRect.width() - 2 * kPadH - kLeading - kGap - (action.isEmpty() ? 0 : action.width() + 8);
}

}  // namespace

void SettingsListModel::setRows(QList<SettingsRow> rows)
{
    // A reset also makes the view forget its current index, so the keyboard position is lost on
    // each new set of rows.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int SettingsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SettingsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SettingsRow& r = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return r.title;
    // The badge and lines are only painted, so a screen reader gets them here, joined after the
    // title.
    if (role == Qt::AccessibleTextRole)
        return (QStringList{r.title, r.badge} + r.lines).join(QStringLiteral(". "));
    return {};
}

SettingsRowDelegate::SettingsRowDelegate(SettingsListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

// Returns the action's place in the coordinates of r, already set for the direction, or an empty
// rectangle when the row has no action. A glyph wins over a text.
QRect SettingsRowDelegate::actionRect(const SettingsRow& row, const QRect& r, const QFont& font, bool rtl)
{
    QSize size;
    if (row.actionGlyph)
        size = QSize(40, 40);
    else if (!row.actionText.isEmpty())
        size = QSize(int(QFontMetricsF(kActionFormat.font(font)).horizontalAdvance(row.actionText)) + 24, 36);
    else
        return {};
    // The 8 pushes the button into the side padding, so its visible content sits nearer the edge.
    // In a row from x 0 and 400 wide, a glyph button starts at 399 - 16 + 8 - 40 = 351, or at 8 in
    // right-to-left.
    const int x = rtl ? r.left() + kPadH - 8 : r.right() - kPadH + 8 - size.width();
    return QRect(QPoint(x, r.center().y() - size.height() / 2), size);
}

QSize SettingsRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return {};
    const SettingsRow& row = m_model.rows().at(index.row());
    const QFont base = option.font;
    // The wrapped height depends on the real row width, so it is read from the view, which is this
    // delegate's parent; option.rect is the fallback.
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    const int width = view ? view->viewport()->width() : option.rect.width();
    const qreal w = textWidth(row, QRect(0, 0, width, 60), base);
    qreal h = QFontMetricsF(kTitleFormat.font(base)).height();
    for (const QString& line : row.lines)
        h += wrappedHeight(line, kLineFormat.font(base), w);
    // The text never makes a row lower than the leading circle. A title of 20 and one line of 16
    // give max(36, 40) + 20 + 1 = 61; a second such line gives 52 + 21 = 73.
    return QSize(width, std::max(int(std::ceil(h)), kLeading) + 2 * kPadV + 1);
}

namespace {

// The avatar (colour with letters or a person icon) or the row's glyph.
void paintLeading(QPainter* p, const SettingsRow& row, const QRectF& leading, const QFont& base,
                  const ColorScheme& scheme)
{
    // A valid colour takes precedence over a glyph; with neither, the leading area stays blank.
    if (row.avatarColor.isValid()) {
        p->setPen(Qt::NoPen);
        p->setBrush(row.avatarColor);
        p->drawEllipse(leading);
        if (!row.avatarText.isEmpty()) {
            p->setFont(kAvatarFormat.font(base));
            p->setPen(kAvatarFormat.color(scheme));
            p->drawText(leading, Qt::AlignCenter, row.avatarText);
        } else {
            p->drawPixmap(leading.center() - QPointF(12, 12),
                          MaterialIcons::pixmap(MaterialIcons::person, 24, Qt::white));
        }
    } else if (row.leadingGlyph) {
        p->setFont(MaterialIcons::font(36));
        p->setPen(row.leadingHighlighted ? scheme.primary : scheme.onSurfaceVariant);
        p->drawText(leading, Qt::AlignCenter, MaterialIcons::glyph(row.leadingGlyph));
    }
}

// The trailing glyph or text action.
void paintAction(QPainter* p, const SettingsRow& row, const QRect& action, const QFont& base, const ColorScheme& scheme)
{
    if (row.actionGlyph) {
        p->setFont(MaterialIcons::font(24));
        p->setPen(scheme.onSurfaceVariant);
        p->drawText(action, Qt::AlignCenter, MaterialIcons::glyph(row.actionGlyph));
    } else if (!row.actionText.isEmpty()) {
        p->setFont(kActionFormat.font(base));
        p->setPen(kActionFormat.color(scheme));
        p->drawText(action, Qt::AlignCenter, row.actionText);
    }
}

// Where a row's texts go: the row on screen, mirrored for right-to-left, and the text column in
// row coordinates.
struct RowTextBox {
    QRect row;
    bool rtl;
    qreal left;
    qreal right;

    qreal width() const { return right - left; }
    // Callers work in left-to-right coordinates from the row's own corner, and the flip happens
    // here. In a right-to-left row 400 wide, the leading box from 16 to 56 lands at 344 to 384.
    // The action rectangle must not pass through here, as actionRect() has already placed it.
    QRectF at(const QRectF& local) const { return mirroredIn(local, row.width(), rtl).translated(row.topLeft()); }
};

// The title, then the small label 8 pixels after it; returns the y under the title.
qreal paintTitleAndBadge(QPainter* p, const SettingsRow& row, const RowTextBox& box, qreal y, const QFont& base,
                         const ColorScheme& scheme)
{
    const QFontMetricsF titleMetrics(kTitleFormat.font(base));
    qreal titleWidth = box.width();
    QSizeF badge;
    if (!row.badge.isEmpty()) {
        const QFontMetricsF bm(kBadgeFormat.font(base));
        badge = QSizeF(bm.horizontalAdvance(row.badge) + 12, bm.height() + 4);
        // The badge's width is set aside first, so a long title is shortened and the badge stays
        // whole. With 264 to share and a badge of 72, the title gets 264 - 72 - 8 = 184.
        titleWidth -= badge.width() + 8;
    }
    p->setFont(kTitleFormat.font(base));
    p->setPen(kTitleFormat.color(scheme));
    // Server text keeps its own direction inside a right-to-left row ("@bob" stays "@bob").
    const QString title =
        isolatedText(titleMetrics.elidedText(row.title, Qt::ElideRight, std::max<qreal>(titleWidth, 20)));
    // Measured after shortening, so the badge follows the text as drawn and not the full title.
    const qreal titleAdvance = titleMetrics.horizontalAdvance(title);
    p->drawText(box.at(QRectF(box.left, y, std::max<qreal>(titleWidth, 20), titleMetrics.height())),
                Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!row.badge.isEmpty()) {
        const QRectF b = box.at(
            QRectF(QPointF(box.left + titleAdvance + 8, y + (titleMetrics.height() - badge.height()) / 2), badge));
        p->setPen(Qt::NoPen);
        p->setBrush(scheme.primaryContainer);
        p->drawRoundedRect(b, 4, 4);
        p->setPen(scheme.onPrimaryContainer);
        p->setFont(kBadgeFormat.font(base));
        p->drawText(b, Qt::AlignCenter, row.badge);
    }
    return y + titleMetrics.height();
}

// The lines under the title; they wrap rather than lose their end (a date, an address).
void paintLines(QPainter* p, const SettingsRow& row, const RowTextBox& box, qreal y, const QFont& base,
                const ColorScheme& scheme)
{
    p->setFont(kLineFormat.font(base));
    p->setPen(kLineFormat.color(scheme));
    for (const QString& line : row.lines) {
        const qreal h = wrappedHeight(line, kLineFormat.font(base), box.width());
        p->drawText(box.at(QRectF(box.left, y, box.width(), h)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    isolatedText(line));
        y += h;
    }
}

}  // namespace

void SettingsRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.rowCount())
        return;
    const SettingsRow& row = m_model.rows().at(index.row());
    const ColorScheme& scheme = schemeFor(qobject_cast<const QWidget*>(option.widget));
    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect;
    const QFont base = option.font;
    // The view uses one painter for its rows, so the font, pen and direction set here must not
    // leak into the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setLayoutDirection(option.direction);
    paintRowBackground(*p, r, scheme, false, option.state & QStyle::State_MouseOver,
                       (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus());

    const QRect action = actionRect(row, r, base, rtl);
    // Has to come to the same width as textWidth(), which sizeHint() measured with: from 72 to 400
    // - 16 - 48 = 336 is 264 again.
    const RowTextBox box{r, rtl, qreal(kPadH + kLeading + kGap),
                         r.width() - kPadH - (action.isEmpty() ? 0 : action.width() + 8.0)};
    paintLeading(p, row, box.at(QRectF(kPadH, (r.height() - kLeading) / 2.0, kLeading, kLeading)), base, scheme);

    // The text block is centred in the row.
    qreal blockHeight = QFontMetricsF(kTitleFormat.font(base)).height();
    for (const QString& line : row.lines)
        blockHeight += wrappedHeight(line, kLineFormat.font(base), box.width());
    // The 1 taken off is the extra pixel from sizeHint(). At height 61 with a 36 pixel block, the
    // text starts at (61 - 1 - 36) / 2 = 12.
    const qreal y = paintTitleAndBadge(p, row, box, (r.height() - 1 - blockHeight) / 2.0, base, scheme);
    paintLines(p, row, box, y, base, scheme);

    paintAction(p, row, action, base, scheme);
    p->restore();
}

SettingsListView::SettingsListView(SettingsListModel& model, QWidget* parent) : QListView(parent), m_model(model)
{
    setModel(&model);
    // The view must be the parent, because sizeHint() casts it to find the viewport width.
    setItemDelegate(new SettingsRowDelegate(model, this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows can't be selected, but the arrow keys still move the current index, which
    // keyPressEvent() uses.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the cursor and tooltip
    // wouldn't react to hovering.
    setMouseTracking(true);
    // Lays the rows out again on a resize, since their wrapped height changes with the width.
    setResizeMode(QListView::Adjust);
    viewport()->setAttribute(Qt::WA_Hover);
}

QRect SettingsListView::actionRectOf(int row) const
{
    // An empty rectangle contains no point, so callers need no range check of their own.
    if (row < 0 || row >= m_model.rowCount())
        return {};
    return SettingsRowDelegate::actionRect(m_model.rows().at(row), visualRect(m_model.index(row)), font(),
                                           layoutDirection() == Qt::RightToLeft);
}

void SettingsListView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only the release position counts. A release on the action is not passed to the base class,
    // while one elsewhere in the row is.
    if (event->button() == Qt::LeftButton && index.isValid() &&
        actionRectOf(index.row()).contains(event->position().toPoint())) {
        Q_EMIT actionRequested(index.row());
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void SettingsListView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool overAction = index.isValid() && actionRectOf(index.row()).contains(event->position().toPoint());
    // Set on the viewport, since that is the widget under the mouse, and reset to the arrow once
    // the action is left.
    viewport()->setCursor(overAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (overAction && !m_model.rows().at(index.row()).actionTooltip.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), m_model.rows().at(index.row()).actionTooltip, this);
    QListView::mouseMoveEvent(event);
}

void SettingsListView::keyPressEvent(QKeyEvent* event)
{
    // Enter does for the current row what a click on its action does. A row without an action has
    // an empty rectangle and leaves the key to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid() &&
        !actionRectOf(currentIndex().row()).isEmpty()) {
        Q_EMIT actionRequested(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace zelmo
