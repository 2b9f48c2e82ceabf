/*
 * Shows one chat's points as painted cards, with loading, error and empty views around them. The
 * screen adds a load event to its bloc, and each state the bloc reports goes through showState,
 * which fills the model and picks the view. The list then asks PointCardDelegate for each row's
 * size and painting; both go through layoutCard, so the measured height and the drawn boxes agree.
 * Clicking or activating a row opens that point's details. Fixed texts are set in retranslate,
 * which runs once the widgets exist and again when the language or palette changes.
 */
#include "presentation/pages/points/points_list_screen.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/routes.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/points/points_bloc.h"
#include "presentation/pages/points/point_rules.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/help_dialog.h"
#include "presentation/widgets/round_button.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Card geometry: 16 around the card sideways, 8 above and below; the tile inside.
constexpr int kCardMarginX = 16, kCardMarginY = 8, kPadX = 16, kPadY = 12, kBadge = 40, kGap = 16, kLineIcon = 16;

// Used both for measuring in layoutCard and for drawing in paintCardTexts; a font changed in only
// one of them would clip or misplace the text.
constexpr TextFormat kTitleFormat{TypeRole::title, QFont::Medium};
constexpr TextFormat kDescriptionFormat{TypeRole::body};
constexpr TextFormat kLineFormat{TypeRole::compact};

// Boxes share the coordinates of the row rectangle given to layoutCard. The description box stays
// null when the point has no description, and height counts the margins above and below the card.
struct CardLayout {
    QRect card, badge, title, description, coordIcon, coordText, ratingIcon, ratingText, chevron;
    int height = 0;
};

// Works from top to bottom with y as the running edge, then sets the card's height and centres the
// badge and chevron in it. The height must depend only on the font, the row's width and the point,
// because sizeHint passes a rectangle of height 0 and paint passes the real one.
CardLayout layoutCard(const QFont& base, const QRect& rect, const Point& point, bool rtl)
{
    CardLayout l;
    // The bottom edge is provisional, and with a row height of 0 it even lies above the top;
    // setHeight below replaces it.
    l.card = rect.adjusted(kCardMarginX, kCardMarginY, -kCardMarginX, -kCardMarginY);
    const int textLeft = l.card.left() + kPadX + kBadge + kGap;
    const int textRight = l.card.right() - kPadX - kLineIcon - kGap;
    // In a row 400 wide starting at 0, the card spans 16 to 383, the text starts at 88 and ends at
    // 335, so it gets 247. The floor of 40 keeps the width positive in a very narrow view.
    const int textWidth = std::max(40, textRight - textLeft);
    int y = l.card.top() + kPadY;
    const QFontMetrics title(kTitleFormat.font(base));
    l.title = QRect(textLeft, y, textWidth, title.height());
    y += title.height() + 2;
    if (!point.description().isEmpty()) {
        const QFontMetrics fm(kDescriptionFormat.font(base));
        // The height of 10000 is only room for wrapping; the width decides the line breaks and the
        // bounding box gives the height used.
        const QRect bound = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, point.description());
        l.description = QRect(textLeft, y, textWidth, bound.height());
        y += bound.height();
    }
    const QFontMetrics small(kLineFormat.font(base));
    // The taller of icon and text sets the line, so a small font cannot make the icons overlap the
    // next line.
    const int lineHeight = std::max(kLineIcon, small.height());
    y += 4;
    l.coordIcon = QRect(textLeft, y + (lineHeight - kLineIcon) / 2, kLineIcon, kLineIcon);
    l.coordText = QRect(textLeft + kLineIcon + 4, y, textWidth - kLineIcon - 4, lineHeight);
    y += lineHeight + 4;
    l.ratingIcon = QRect(textLeft, y + (lineHeight - kLineIcon) / 2, kLineIcon, kLineIcon);
    l.ratingText = QRect(textLeft + kLineIcon + 4, y, textWidth - kLineIcon - 4, lineHeight);
    y += lineHeight + kPadY;
    // A card with little text is still at least 64 high: the badge's 40 plus 12 above and below.
    const int cardHeight = std::max(y - l.card.top(), kBadge + 2 * kPadY);
    l.card.setHeight(cardHeight);
    l.badge = QRect(l.card.left() + kPadX, l.card.top() + (cardHeight - kBadge) / 2, kBadge, kBadge);
    l.chevron =
        QRect(l.card.right() - kPadX - kLineIcon, l.card.top() + (cardHeight - kLineIcon) / 2, kLineIcon, kLineIcon);
    l.height = cardHeight + 2 * kCardMarginY;
    // In a row from 0 to 399, a badge spanning 32 to 71 moves to 328 to 367, the same distance
    // from the other edge. The card itself is left out because its side margins are equal.
    if (rtl) {
        // Mirror every box inside the row.
        auto mirror = [&](QRect& r) {
            if (!r.isNull())
                r.moveLeft(rect.left() + rect.right() - r.right());
        };
        for (QRect* r :
             {&l.badge, &l.title, &l.description, &l.coordIcon, &l.coordText, &l.ratingIcon, &l.ratingText, &l.chevron})
            mirror(*r);
    }
    return l;
}

// Keeps room under the last card for the floating button.
class PointsListView : public QListView {
public:
    // The 72 is the button's 56 plus the 16 it keeps from the bottom edge, so a change to either
    // belongs here too.
    explicit PointsListView(QWidget* parent) : QListView(parent) { setViewportMargins(0, 0, 0, 72); }
};

}  // namespace

// ---- delegate

QString PointCardDelegate::coordinatesText(const Point& point)
{
    return formatLatLng(point.latitude(), point.longitude());
}

QString PointCardDelegate::ratingText(const Point& point)
{
    return formatRating(point.rating()) + QStringLiteral(" (") +
           AppLocalizations::current().pointCheckins(point.checkinCount()) + QLatin1Char(')');
}

QSize PointCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* model = qobject_cast<const PointsListModel*>(index.model());
    // The delegate needs the whole Point, not just the model's roles, so the view must use a
    // PointsListModel directly. With a proxy in between, the cast gives null and the row gets no
    // size.
    if (!model)
        return {};
    const Point& point = model->points().at(index.row());
    // The row is as wide as the view's viewport (the option's rectangle is not set here).
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The width decides where descriptions wrap, and so the height; 400 is only a fallback when
    // neither a view nor a rectangle gives one.
    const int width = view ? view->viewport()->width() : (option.rect.width() > 0 ? option.rect.width() : 400);
    // Mirroring moves boxes sideways without changing the height, so right to left need not be
    // passed here.
    return {width, layoutCard(option.font, QRect(0, 0, width, 0), point, false).height};
}

namespace {

// The card's rounded box: white (raised from the window in the dark theme), shaded under the
// pointer, ringed when focused.
void paintCardBox(QPainter* painter, const QStyleOptionViewItem& option, const QRect& box, bool dark)
{
    const QPalette& pal = option.palette;
    QColor card = dark ? pal.color(QPalette::Window).lighter(135) : QColor(Qt::white);
    if (option.state & QStyle::State_MouseOver)
        card = dark ? card.lighter(120) : card.darker(104);
    painter->setPen(translucent(AppColors::neutralGrey, 50));
    painter->setBrush(card);
    // Moving the edge in by half a pixel centres the 1-pixel outline on whole pixels, which keeps
    // it sharp and inside the box.
    painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), Radius::md, Radius::md);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        // This pen is 2 wide, so it takes an inset of 1 to stay within the card.
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), Radius::md, Radius::md);
    }
}

// The category's icon on its colour.
void paintCategoryBadge(QPainter* painter, const QRect& badge, const Point& point, qreal dpr)
{
    const PointCategoryStyle style = pointCategoryStyle(point.category());
    painter->setPen(Qt::NoPen);
    painter->setBrush(style.color);
    painter->drawRoundedRect(QRectF(badge), Radius::sm, Radius::sm);
    // An inset of 8 on each side of the 40 badge leaves exactly the 24 that the icon is rendered
    // at, so it is not rescaled.
    painter->drawPixmap(badge.adjusted(8, 8, -8, -8), MaterialIcons::pixmap(style.icon, 24, Qt::white, false, dpr));
}

// Name and description, then the coordinates, the rating and the chevron on one line.
void paintCardTexts(QPainter* painter, const QStyleOptionViewItem& option, const CardLayout& l, const Point& point,
                    bool dark, qreal dpr)
{
    const bool rtl = option.direction == Qt::RightToLeft;
    const QColor text = option.palette.color(QPalette::Text);
    const QColor secondary = dark ? AppColors::greyMedium : AppColors::greyDark;
    // Aligns the coordinate and rating lines only; the name and description pass their alignment
    // to drawContentText together with the direction.
    const int align = int(interfaceAlignment(Qt::AlignLeft | Qt::AlignVCenter, option.direction));
    // Must be set before the name is shortened, since the elision below measures with the
    // painter's current font.
    painter->setFont(kTitleFormat.font(option.font));
    painter->setPen(text);
    drawContentText(*painter, l.title, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(painter->font()).elidedText(point.name(), Qt::ElideRight, l.title.width()),
                    option.direction);
    // The box is null when the description is empty, and the lines below have then already moved
    // up in layoutCard.
    if (!l.description.isNull()) {
        painter->setFont(kDescriptionFormat.font(option.font));
        painter->setPen(secondary);
        drawContentText(*painter, l.description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, point.description(),
                        option.direction);
    }
    painter->setFont(kLineFormat.font(option.font));
    painter->drawPixmap(l.coordIcon,
                        MaterialIcons::pixmap(MaterialIcons::locationOn, kLineIcon, secondary, false, dpr));
    painter->setPen(secondary);
    // Coordinates read left to right in every layout; the rating line holds words of the language.
    painter->drawText(l.coordText, align | Qt::TextForceLeftToRight, PointCardDelegate::coordinatesText(point));
    painter->drawPixmap(l.ratingIcon,
                        MaterialIcons::pixmap(MaterialIcons::star, kLineIcon, AppColors::amber600, false, dpr));
    painter->drawText(l.ratingText, align, PointCardDelegate::ratingText(point));
    painter->drawPixmap(l.chevron, MaterialIcons::pixmap(MaterialIcons::chevronRight, kLineIcon, secondary, rtl, dpr));
}

}  // namespace

void PointCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* model = qobject_cast<const PointsListModel*>(index.model());
    if (!model)
        return;
    const Point& point = model->points().at(index.row());
    const CardLayout l = layoutCard(option.font, option.rect, point, option.direction == Qt::RightToLeft);
    // Light or dark is judged from the window colour in the palette, so the cards follow a palette
    // change at the next repaint.
    const bool dark = option.palette.color(QPalette::Window).lightness() < 128;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The view uses the same painter for the other rows, so the pen, brush, font and hints set
    // here must not leak out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintCardBox(painter, option, l.card, dark);
    paintCategoryBadge(painter, l.badge, point, dpr);
    paintCardTexts(painter, option, l, point, dark, dpr);
    painter->restore();
}

// ---- screen

namespace {

QLabel* bigIcon(uint code, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Rendered once at the parent's pixel ratio and a fixed grey, so retranslate has no need to
    // renew it.
    label->setPixmap(MaterialIcons::pixmap(code, 64, AppColors::grey, false, parent->devicePixelRatioF()));
    label->setFixedSize(64, 64);
    return label;
}

}  // namespace

// The order matters: the views and the button are built first, because retranslate and showState
// write to them through plain pointers. Loading is asked for last, when the listener is in place
// to receive what follows.
PointsListScreen::PointsListScreen(PageContext context, Dependencies deps, QString chatId, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_chatId(std::move(chatId))
{
    setObjectName(QStringLiteral("pointsListScreen"));
    m_help = new QToolButton(topBar());
    m_help->setObjectName(QStringLiteral("helpButton"));
    m_help->setAutoRaise(true);
    m_help->setIconSize(QSize(24, 24));
    m_help->setCursor(Qt::PointingHandCursor);
    connect(m_help, &QToolButton::clicked, this, [this] { showPointsHelpDialog(m_context.overlay(this)); });
    topBar()->addAction(m_help);

    // What the server said under an error sign, with a filled Retry.
    m_errorView = new LoadErrorView(MaterialIcons::errorOutline, 64, Spacing::lg);
    m_errorView->layout()->setContentsMargins(Spacing::xxxl, Spacing::lg, Spacing::xxxl, Spacing::lg);
    body()->useErrorView(m_errorView);
    // Retry adds the same event as the first load, so both take the same path through showState.
    connect(this, &LoadStatePage::retryRequested, this, [this] { m_deps.bloc->add(LoadPointsEvent(m_chatId)); });
    QWidget* list = buildList();
    setContent(list, buildEmptyView());
    buildCreateButton();

    retranslate();
    m_subscription = m_deps.bloc->listen([this](const PointsState&) { showState(); });
    // Shows the state the bloc holds right now, so the page has a view before the load reports
    // anything.
    showState();
    m_deps.bloc->add(LoadPointsEvent(m_chatId));
}

// The two labels are left without text here; retranslate fills them, so it has to run after this.
QWidget* PointsListScreen::buildEmptyView()
{
    m_empty = new QWidget;
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(Spacing::xxxl, Spacing::lg, Spacing::xxxl, Spacing::lg);
    empty->addStretch();
    empty->addWidget(bigIcon(MaterialIcons::place, m_empty), 0, Qt::AlignHCenter);
    empty->addSpacing(Spacing::lg);
    m_emptyTitle = centredLabel(m_empty, "emptyTitle");
    Theme::setTextRole(m_emptyTitle, Theme::TextRole::titleMedium);
    Theme::setColorRole(m_emptyTitle, Theme::ColorRole::grey);
    empty->addWidget(m_emptyTitle);
    empty->addSpacing(Spacing::sm);
    m_emptySubtitle = centredLabel(m_empty, "emptySubtitle");
    Theme::setColorRole(m_emptySubtitle, Theme::ColorRole::grey);
    empty->addWidget(m_emptySubtitle);
    empty->addStretch();
    return m_empty;
}

// The points as painted cards; a click or Enter opens one.
QWidget* PointsListScreen::buildList()
{
    m_list = new PointsListView(nullptr);
    m_list->setObjectName(QStringLiteral("pointsList"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Cards differ in height with their descriptions, so the view must ask sizeHint for each row
    // instead of reusing the first answer.
    m_list->setUniformItemSizes(false);
    m_list->setResizeMode(QListView::Adjust);  // descriptions re-wrap at the new width
    m_list->setMouseTracking(true);
    // Rows act as buttons rather than a choice, so nothing stays selected; the current row shows
    // through the focus ring alone.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // setModel and setItemDelegate take no ownership, so the list is made the parent of both and
    // deletes them with itself.
    m_model = new PointsListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PointCardDelegate(m_list));
    auto open = [this](const QModelIndex& index) {
        if (index.isValid())
            openPoint(m_model->points().at(index.row()));
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);
    return m_list;
}

// The round button that floats over the list's bottom corner.
void PointsListScreen::buildCreateButton()
{
    // A child of the screen itself and in no layout, which lets it overlap the list. Its place
    // therefore comes from resizeEvent, and raise keeps it on top.
    m_fab = new RoundButton(56, AppColors::seed, AppColors::seed.darker(110), this);
    m_fab->setObjectName(QStringLiteral("createPointButton"));
    m_fab->setIcon(MaterialIcons::icon(MaterialIcons::add, 24, Qt::white));
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setCursor(Qt::PointingHandCursor);
    connect(m_fab, &QToolButton::clicked, this,
            [this] { detached(m_context.nav().pushTo(routes::pointCreateMap()), QStringLiteral("point creation")); });
}

void PointsListScreen::openPoint(const Point& point)
{
    detached(m_context.navigator->pushOver(this, routes::pointDetails(point.id())), QStringLiteral("open point"));
}

PointsListScreen::~PointsListScreen()
{
    // The listener captures this, so it is cut off before the bloc closes; a state arriving later
    // would otherwise reach a screen being destroyed.
    m_subscription.cancel();
    m_deps.bloc->close();
}

QString PointsListScreen::mode() const
{
    // What the page shows, which follows the container's state when that reaches it.
    if (body()->isShowingError())
        return QStringLiteral("error");
    if (isLoading())
        return QStringLiteral("loading");
    // Only reached with neither an error nor loading showing, so the widget is either the empty
    // view or the list.
    return body()->currentWidget() == m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

QPushButton* PointsListScreen::retryButton() const
{
    return m_errorView->retryButton();
}

void PointsListScreen::showState()
{
    const PointsState& s = m_deps.bloc->state();
    if (const auto* loaded = std::get_if<PointsLoaded>(&s)) {
        // The model is filled before the content is shown, so the list does not appear with the
        // rows of an earlier load.
        m_model->setPoints(loaded->points);
        showContent(loaded->points.isEmpty());
    } else if (const auto* error = std::get_if<PointsError>(&s)) {
        showFailure(error->message);
    } else {
        // Every state other than loaded or error ends here, including any kind added later.
        showLoading();
    }
    // Switching views must not leave the button covered, so it is lifted after each state.
    m_fab->raise();
}

void PointsListScreen::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.pointsTitle());
    m_help->setToolTip(l10n.helpTooltip());
    m_help->setAccessibleName(l10n.helpTooltip());
    // The icon is drawn in a palette colour, so it is made anew here; this is why a palette change
    // also runs this method.
    m_help->setIcon(MaterialIcons::icon(MaterialIcons::helpOutline, 24, QPalette::WindowText));
    m_emptyTitle->setText(l10n.noPointsInChat());
    m_emptySubtitle->setText(l10n.beFirstToCreatePoint());
}

void PointsListScreen::resizeEvent(QResizeEvent* event)
{
    LoadStatePage::resizeEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Keeps 16 from the bottom and from the trailing side: in a page 400 wide, a button 56 wide
    // sits at x 328 left to right and at 16 right to left.
    m_fab->move(rtl ? 16 : width() - 16 - m_fab->width(), height() - 16 - m_fab->height());
    m_fab->raise();
}

void PointsListScreen::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        retranslate();
        // The check-in words and card colours are painted by the delegate, not held in widgets, so
        // only a repaint brings them up to date.
        m_list->viewport()->update();
    }
}

}  // namespace zelmo
