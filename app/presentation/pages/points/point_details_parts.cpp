/*
 * Supplies the widgets that a point's page is put together from: icon rows, tag chips, a button
 * row, a report form and two kinds of map. The free functions return a finished widget owned by
 * the given parent, while the classes work out their geometry again from the current width. The
 * chips use one layout function for height, painting and clicks, so these three agree. The preview
 * map only signals that it wants to be enlarged; the map stack builds the full-page map on demand
 * and destroys it on the way back. The report form hands its result to the overlay as a reason
 * code.
 */
#include "presentation/pages/points/point_details_parts.h"

#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/points/point_rules.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/round_button.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/widgets/overlay_host.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace zelmo {

namespace {

// Plain text format keeps markup in a point's own texts from being interpreted: a value like
// "<b>x</b>" shows its brackets. Wrapping lets long values grow downwards instead of widening the
// page.
QLabel* plain(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The pixmap is drawn for the parent's pixel ratio so that it stays sharp on scaled screens;
// without a parent the ratio is 1. The label's size is in logical pixels, so it is the same on
// each screen.
QLabel* rowIconLabel(uint icon, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(icon, size, color, false, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(size, size);
    return label;
}

// Lightness runs from 0 to 255, so the window colour counts as dark in the lower half: 127 is
// dark, 128 is not.
bool isDark(const QWidget* w)
{
    return w->palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

QWidget* makeInfoRow(uint icon, const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("infoRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, Spacing::xs, 0, Spacing::xs);
    h->setSpacing(Spacing::sm);
    // Aligned to the top, the icon stays beside the first line when the value wraps onto several.
    h->addWidget(rowIconLabel(icon, 18, AppColors::grey, row), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(Spacing::xxs);
    // With an empty label no grey line is made at all, so the value moves up level with the icon.
    if (!label.isEmpty()) {
        QLabel* l = plain(label, row);
        QFont f = l->font();
        f.setPixelSize(FontSize::small);
        l->setFont(f);
        Theme::setColorRole(l, Theme::ColorRole::grey);
        column->addWidget(l);
    }
    QLabel* v = plain(value, row);
    v->setObjectName(QStringLiteral("infoRowValue"));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hours and numbers read left to right: they still stand under their label's edge.
    alignWithInterface(v);
    column->addWidget(v);
    // The stretch gives the column all the width the icon leaves, which is the width the value
    // wraps at.
    h->addLayout(column, 1);
    return row;
}

// The match is exact and case-sensitive: "phone" gets the phone icon, while "Phone", an empty type
// or an unknown one falls through to the place icon.
uint contactIcon(const QString& type)
{
    if (type == QLatin1String("phone"))
        return MaterialIcons::phone;
    if (type == QLatin1String("website"))
        return MaterialIcons::language;
    if (type == QLatin1String("social"))
        return MaterialIcons::link;
    return MaterialIcons::place;
}

QWidget* makeContactRow(const PointContact& contact, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("contactRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(Spacing::sm);
    h->addWidget(rowIconLabel(contactIcon(contact.type()), 18, AppColors::grey, row), 0, Qt::AlignTop);
    if (!contact.label().isEmpty()) {
        // Made without word wrap, unlike the value: the label keeps its natural width on one line
        // and the value gets the rest of the row.
        QLabel* l = new QLabel(contact.label() + QStringLiteral(": "), row);
        l->setTextFormat(Qt::PlainText);
        QFont f = l->font();
        f.setPixelSize(FontSize::compact);
        l->setFont(f);
        Theme::setColorRole(l, Theme::ColorRole::grey);
        h->addWidget(l, 0, Qt::AlignTop);
    }
    QLabel* v = plain(isolatedText(contact.value()), row);
    v->setObjectName(QStringLiteral("contactValue"));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    alignWithInterface(v);  // beside its label, not at the row's far end
    h->addWidget(v, 1);
    return row;
}

// ---- tags

namespace {
constexpr int kChipHeight = 30;
// Used both between chips and between lines, so each new line starts 36 pixels below the last.
constexpr int kChipGap = 6;
constexpr int kChipPadding = 12;

constexpr TextFormat kChipFormat{TypeRole::compact};
}  // namespace

// An empty onTap is allowed: the chips are then drawn but clicks do nothing.
TagChips::TagChips(QStringList tags, std::function<void(const QString&)> onTap, QWidget* parent)
    : QWidget(parent), m_tags(std::move(tags)), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("tagChips"));
    setCursor(Qt::PointingHandCursor);
    // The wrapped height depends on the width, so the policy asks layouts to go through
    // heightForWidth instead of taking the height of sizeHint.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Places the chips from left to right and starts a new line when the next one would cross the
// edge. At width 200, chips of 90, 80 and 60 pixels land at x 0, x 96 and, since 182 + 60 is over
// 200, at x 0 on the second line with y 36. A tag longer than a whole line is cut to the given
// width, and paintEvent elides its text. The result has one rectangle per tag in the order of
// m_tags, which callers rely on to index both together.
std::vector<QRect> TagChips::layoutFor(int width) const
{
    const QFontMetrics fm(kChipFormat.font(font()));
    std::vector<QRect> rects;
    int x = 0, y = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const QString& tag : m_tags) {
        // A little slack: the painter's metrics may round the text a pixel wider.
        const int w = std::min(width, fm.horizontalAdvance(tag) + 2 * kChipPadding + 4);
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        QRect r(x, y, w, kChipHeight);
        // Mirrors the finished place within the width, so the wrapping is the same in both
        // directions: x 96 with a width of 80 in 200 becomes x 24.
        if (rtl)
            r.moveLeft(width - x - w);
        rects.push_back(r);
        x += w + kChipGap;
    }
    return rects;
}

// The last chip is on the lowest line, so its lower edge is the height. QRect::bottom() is the
// last row inside the rectangle, hence the + 1: a second line at y 36 has its bottom at 65 and
// gives 66. Without tags the height is 0.
int TagChips::heightForWidth(int width) const
{
    const auto rects = layoutFor(std::max(1, width));
    return rects.empty() ? 0 : rects.back().bottom() + 1;
}

// The preferred width is a fixed 200, but the height is worked out for the width the widget has
// now, if it has one.
QSize TagChips::sizeHint() const
{
    return {200, heightForWidth(width() > 0 ? width() : 200)};
}

// Room for the padding and a single line, so that long tags do not keep the page from getting
// narrower.
QSize TagChips::minimumSizeHint() const
{
    return {kChipPadding * 2, kChipHeight};
}

void TagChips::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(kChipFormat.font(font()));
    const QColor fill = palette().color(QPalette::Highlight);
    const auto rects = layoutFor(width());
    for (size_t i = 0; i < rects.size(); ++i) {
        // The highlight colour is laid on thinly and the normal text colour goes over it; a dark
        // window needs the stronger tint for the chip to stand out.
        QColor bg = fill;
        bg.setAlphaF(isDark(this) ? 0.25 : 0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rects[i]), 16, 16);
        p.setPen(palette().color(QPalette::WindowText));
        // The limit is the chip's width less 20, while layoutFor adds 28 to the text's width. A
        // 50-pixel tag thus gets a 78-pixel chip and a limit of 58, and only chips cut to the
        // line's width lose text to the ellipsis.
        const QString text =
            QFontMetrics(p.font()).elidedText(m_tags[int(i)], Qt::ElideRight, rects[i].width() - 2 * kChipPadding + 4);
        drawContentText(p, rects[i], Qt::AlignCenter, text, layoutDirection());
    }
}

// Lays the chips out again for the current width, so the areas tested are the ones painted. A
// release in a gap between chips reports nothing.
void TagChips::mouseReleaseEvent(QMouseEvent* event)
{
    const auto rects = layoutFor(width());
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position().toPoint()) && m_onTap) {
            m_onTap(m_tags[int(i)]);
            return;
        }
}

// ---- button row

EqualButtonRow::EqualButtonRow(QWidget* parent) : QWidget(parent)
{
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(Spacing::sm);
}

// The layout makes the button a child of this row, but m_buttons holds plain pointers, so a button
// added here has to live as long as the row.
void EqualButtonRow::addButton(QPushButton* button)
{
    m_buttons.push_back(button);
    // Ignored makes the layout disregard the width of each text; together with the equal stretch
    // this is what gives equal widths. The texts are measured in arrange instead.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_layout->addWidget(button, 1);
    arrange(width());
}

void EqualButtonRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

// Chooses row or column from the widest visible button, since all get the same share. Three
// buttons with a widest hint of 120 need 3 * 120 + 2 * 8 = 376 pixels: at 376 they stand in a row,
// at 375 in a column.
void EqualButtonRow::arrange(int width)
{
    int visible = 0, widest = 0;
    for (QPushButton* b : m_buttons) {
        // Asks for the button's own hidden state. isVisible() would also be false while the row
        // itself is not on screen yet, and nothing would be measured.
        if (b->isHidden())
            continue;
        ++visible;
        widest = std::max(widest, b->sizeHint().width());
    }
    // The 8 has to match the spacing set in the constructor, or the switch comes too early or too
    // late. With no visible button the row direction is kept.
    const bool fits = visible == 0 || widest * visible + 8 * (visible - 1) <= width;
    const auto direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_layout->direction() != direction)
        m_layout->setDirection(direction);
}

// ---- report dialog

PointReportDialog::PointReportDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pointReportDialog"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::lg);
    column->setSpacing(Spacing::xs);
    auto* title = plain(l10n.reportPoint(), this);
    QFont f = title->font();
    f.setPixelSize(FontSize::headlineSmall);
    title->setFont(f);
    column->addWidget(title);
    column->addSpacing(Spacing::md);
    m_group = new QButtonGroup(this);
    const QStringList labels{l10n.reportReasonSpam(),     l10n.reportReasonHate(),     l10n.reportReasonPornography(),
                             l10n.reportReasonDrugs(),    l10n.reportReasonViolence(), l10n.reportReasonScam(),
                             l10n.reportReasonTerrorism()};
    // Labels and reasons are paired by position, so the list above must follow the order of
    // kPointReportReasons and have an entry for each. The same index becomes the button's id in
    // the group.
    int i = 0;
    for (const ReportReason& reason : kPointReportReasons) {
        auto* radio = new QRadioButton(labels.at(i), this);
        // The code travels with the radio button: choose and chosen read it from this property, so
        // the translated label is never used to identify a reason.
        radio->setProperty("reasonCode", QString::fromLatin1(reason.code));
        radio->setMinimumHeight(36);
        m_group->addButton(radio, i++);
        column->addWidget(radio);
    }
    column->addSpacing(Spacing::md);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n.cancel(), this);
    m_report = new QPushButton(l10n.report(), this);
    m_report->setObjectName(QStringLiteral("reportAction"));
    Theme::setVariant(m_report, Theme::ButtonVariant::destructiveText);
    m_report->setEnabled(false);
    m_report->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_report);
    column->addLayout(actions);
    // Changing the choice sends two signals, one for the radio button that loses its mark and one
    // for the one that gains it. Reading the group's state through chosen() makes the order of the
    // two irrelevant.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool) { m_report->setEnabled(!chosen().isEmpty()); });
    // Closes without going through m_closer, so cancelling hands over no reason code.
    connect(m_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    connect(m_report, &QPushButton::clicked, this, [this] {
        const QString code = chosen();
        if (!code.isEmpty())
            m_closer.close(code);
    });
}

// Checking a radio button here runs the same toggle signal as a click, so Report is enabled too. A
// code that matches no reason leaves the current choice as it is.
void PointReportDialog::choose(const QString& code)
{
    for (QAbstractButton* b : m_group->buttons())
        if (b->property("reasonCode").toString() == code)
            b->setChecked(true);
}

// Empty while nothing is checked, which the Report button's state and its click handler both test
// for.
QString PointReportDialog::chosen() const
{
    QAbstractButton* b = m_group->checkedButton();
    return b ? b->property("reasonCode").toString() : QString();
}

// ---- maps

namespace {

// Shared by the preview and the full page, which differ in pin size and in the gestures they set
// afterwards. The parent must not be null, because its palette decides between the dark and the
// light tiles.
MapView* pointMap(const Point& point, double pinSize, QWidget* parent)
{
    MapOptions options;
    options.initialCenter = {point.latitude(), point.longitude()};
    options.initialZoom = 16;
    options.background = AppColors::greyLighter;
    auto* map = new MapView(options, parent);
    map->setTileSource(buildMapTileLayer(isDark(parent)));
    map->setMarkers({pointPinMarker({point.latitude(), point.longitude()}, point.emoji(), point.color(), pinSize,
                                    QStringLiteral("point-") + QString::number(point.id()))});
    return map;
}

// A round button over a map: the icon in white on a dark disc.
const QColor kMapButtonHover = translucent(Qt::black, 170);

QToolButton* roundMapButton(uint icon, int size, QWidget* parent)
{
    auto* b = new RoundButton(size, Shades::scrim, kMapButtonHover, parent);
    // The icon takes five ninths of the disc: 40 * 5 / 9 gives 22 in whole numbers. The
    // multiplication has to come first, as 5 / 9 alone would be 0.
    b->setIcon(MaterialIcons::icon(icon, size * 5 / 9, Qt::white));
    b->setIconSize(QSize(size * 5 / 9, size * 5 / 9));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

PointMapPreview::PointMapPreview(const Point& point, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pointMapPreview"));
    setFixedHeight(200);
    m_map = pointMap(point, 40, this);
    // The preview stays still, so the expand button is the only control on it.
    m_map->setGestures(MapGesture::none);
    m_map->setInteractive(false);
    auto* expand = roundMapButton(MaterialIcons::fullscreen, 40, this);
    expand->setObjectName(QStringLiteral("expandMap"));
    expand->setToolTip(AppLocalizations::current().navMap());
    connect(expand, &QToolButton::clicked, this, &PointMapPreview::expandRequested);
    m_expand = expand;
}

// The map and the button have no layout and are placed here. With a 40-pixel button in a preview
// 400 wide and 200 high, it goes to x 352, y 152, or to x 8 from right to left.
void PointMapPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_map->setGeometry(rect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? 8 : width() - 8 - m_expand->width();
    m_expand->move(x, height() - 8 - m_expand->height());
    // The map fills the whole widget, so the button has to be above it to be seen and clicked.
    m_expand->raise();
}

// The details must be the first page added: goBack returns to index 0, and canGoBackFrom treats
// only higher indexes as pages to go back from.
PointMapStack::PointMapStack(QWidget* details, QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pointMapStack"));
    addWidget(details);
}

void PointMapStack::openFullMap(const Point& point)
{
    // One full map at a time: a second request is ignored until goBack has cleared the pointer.
    if (m_fullPage)
        return;
    m_fullPage = new QWidget(this);
    m_fullPage->setObjectName(QStringLiteral("pointFullMap"));
    m_fullPage->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QGridLayout(m_fullPage);
    layout->setContentsMargins(0, 0, 0, 0);
    m_fullMap = pointMap(point, 48, m_fullPage);
    // Dragging and zooming: the wheel is the desktop's pinch.
    m_fullMap->setGestures(MapGesture::drag | MapGesture::pinch | MapGesture::wheelZoom);
    layout->addWidget(m_fullMap, 0, 0);
    auto* close = roundMapButton(MaterialIcons::close, 40, m_fullPage);
    close->setObjectName(QStringLiteral("closeFullMap"));
    close->setToolTip(AppLocalizations::current().cancel());
    // Map and button share one grid cell, so the button, created later, floats over the map's
    // leading corner instead of taking space from it.
    layout->addWidget(close, 0, 0, Qt::AlignTop | Qt::AlignLeading);
    layout->setAlignment(close, Qt::AlignTop | Qt::AlignLeading);
    close->setContentsMargins(Spacing::sm, Spacing::sm, 0, 0);
    connect(close, &QToolButton::clicked, this, [this] { goBack(); });
    addWidget(m_fullPage);
    setCurrentWidget(m_fullPage);
    // Moves the keyboard focus off the details page that has just been covered; the strong focus
    // policy above lets a plain widget take it.
    m_fullPage->setFocus();
    Q_EMIT fullMapShown(true);
}

// Returns false when no full map is open, which tells the caller that there was nothing here to
// close.
bool PointMapStack::goBack()
{
    if (!m_fullPage)
        return false;
    setCurrentIndex(0);
    QWidget* page = m_fullPage;
    // Both pointers are cleared before the signal goes out, so a listener sees no full map and may
    // already open a new one.
    m_fullPage = nullptr;
    m_fullMap = nullptr;
    removeWidget(page);
    // removeWidget only takes the page out of the stack. Deletion has to wait for the event loop,
    // because the close button whose click may be running this is a child of the page.
    page->deleteLater();
    Q_EMIT fullMapShown(false);
    return true;
}

}  // namespace zelmo
