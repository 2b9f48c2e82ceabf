/*
 * Shows a chat's territory squares on a map and, below it, a hint or the selected square's details
 * and actions. The squares and the selection live in the bloc: taps, retries, socket notices and
 * confirmed actions go to it as events, and onState redraws from the state that comes back.
 * showLoaded draws the map's shapes and then calls rebuildBottom for the area below. The user's
 * role is fetched apart from the squares and may arrive before or after them. Callbacks and
 * coroutines hold a guard on the page and test it before touching a member, as the page may be
 * gone by then.
 */
#include "presentation/pages/territory/chat_map_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/theme.h"
#include "core/time/clock.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/territory_notices.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/manage_territory_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/territory/territory_markers.h"
#include "presentation/pages/territory/territory_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// An invalid colour leaves the label's palette alone, so its text keeps the theme's own colour.
// The plain text format makes a chat name containing markup appear as it was typed.
QLabel* label(const QString& text, int pixelSize, const QColor& color, int weight = QFont::Normal,
              QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    l->setFont(font);
    if (color.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, color);
        l->setPalette(pal);
    }
    return l;
}

QLabel* iconLabel(uint codePoint, int size, const QColor& color, QWidget* parent = nullptr)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(codePoint, size, color, false, 2.0));
    l->setFixedSize(size, size);
    // Scaling the pixmap to the fixed size keeps the label at the given size, whatever the
    // pixmap's own pixel dimensions are.
    l->setScaledContents(true);
    return l;
}

// Children laid out left to right, wrapping into rows.
class WrapRow : public QWidget {
public:
    WrapRow(int spacing, int runSpacing, QWidget* parent = nullptr)
        : QWidget(parent), m_spacing(spacing), m_runSpacing(runSpacing)
    {
        // Announces that the height depends on the width, so that a parent layout asks
        // heightForWidth and leaves room for further rows.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Takes ownership of the widget. Add items before the row is shown, since a widget moved to a
    // visible parent stays hidden until show() is called on it.
    void addItem(QWidget* w)
    {
        w->setParent(this);
        m_items.append(w);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // The width of 200 is only a nominal one for the hint; the real height follows from
    // heightForWidth once the layout knows the width.
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measures and places with the same loop, so the height reported to the layout matches the
    // rows drawn. With width 200, spacing 20, run spacing 8 and items 90, 90 and 60 wide and 20
    // high, the second item ends exactly at 200 and stays; the third would start at 220, so it
    // wraps to y = 28 and the result is 48.
    int arrange(int width, bool apply) const
    {
        int x = 0, y = 0, rowHeight = 0;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (QWidget* w : m_items) {
            const QSize s = w->sizeHint();
            // The test for x > 0 keeps an item wider than the whole row on the line it starts,
            // instead of leaving an empty row above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += rowHeight + m_runSpacing;
                rowHeight = 0;
            }
            // x counts from the leading edge, so right-to-left mirrors it: in a row of 200, an
            // item 60 wide at x = 110 gets its left edge at 30.
            if (apply)
                w->setGeometry(rtl ? width - x - s.width() : x, y, std::min(s.width(), width), s.height());
            x += s.width() + m_spacing;
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight;
    }
    QList<QWidget*> m_items;
    int m_spacing, m_runSpacing;
};

// The chip is created without a parent; WrapRow::addItem gives it one.
QWidget* statChip(uint icon, const QColor& color, const QString& text)
{
    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("territoryStatChip"));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::xs);
    row->addWidget(iconLabel(icon, 15, color));
    QLabel* l = label(text, FontSize::compact, color);
    // Without wrapping, the size hint is the width of the whole text on one line, which is what
    // WrapRow needs to decide where a row breaks.
    l->setWordWrap(false);
    row->addWidget(l);
    return chip;
}

// The bottom area's content changes with a short fade.
void fadeIn(QWidget* w)
{
    // The widget takes ownership of the effect, and the animation is the widget's child, so
    // deleting a panel in the middle of a fade takes both along.
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(0);
    w->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", w);
    fade->setDuration(220);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // Removing the effect when the fade ends deletes it and lets the widget paint directly again.
    QObject::connect(fade, &QPropertyAnimation::finished, w, [w] { w->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The decimal point is a dot in every language, and trailing zeros are kept: 55.75 becomes
// "55.7500".
QString fourDecimals(double v)
{
    return QString::number(v, 'f', 4);
}

// An alert dialog with a title, four lines and Cancel / confirm; true when confirmed.
QCoro::Task<bool> confirmDialog(QPointer<OverlayHost> host, QString title, QList<QWidget*> lines, QString confirmLabel,
                                bool destructive)
{
    // The lines have no parent yet, so without a host to show them they must be deleted here or
    // they would leak.
    if (!host) {
        qDeleteAll(lines);
        co_return false;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(title, QString());
    dialog->setObjectName(QStringLiteral("territoryConfirmDialog"));
    // The dialog is created with an empty text, so its text label is hidden and the body built
    // below stands in for it.
    if (auto* text = dialog->findChild<QLabel*>(QStringLiteral("dialogText")))
        text->hide();
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The gaps depend on the position: a large one after the first line, a small one after the
    // second, none after the rest.
    for (int i = 0; i < lines.size(); ++i) {
        column->addWidget(lines[i]);
        if (i == 0)
            column->addSpacing(Spacing::lg);
        else if (i == 1)
            column->addSpacing(Spacing::sm);
    }
    // The index ties this to the order of items in the dialog's own layout; if that order changes,
    // the lines move with it.
    if (auto* layout = qobject_cast<QVBoxLayout*>(dialog->layout()))
        layout->insertWidget(2, body);
    dialog->addAnswer(l10n.cancel(), false, false);
    QPushButton* ok = dialog->addAnswer(confirmLabel, true, true);
    ok->setObjectName(QStringLiteral("territoryConfirm"));
    Theme::setVariant(ok, destructive ? Theme::ButtonVariant::destructive : Theme::ButtonVariant::filled);
    ok->setFocus();
    // The task gets a name before it is awaited, so that no temporary lives inside the co_await
    // expression; loadRole gives the reason.
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> yes = co_await std::move(shown);
    // A dialog that ends without an answer counts as a refusal.
    co_return yes.value_or(false);
}

// How an action is offered: icon and colour, title, cost line, and the tile's object name.
struct ActionLook {
    uint icon;
    QColor color;
    QString title;
    QString subtitle;
    QString name;
};

// ChatMapPage::actionButton looks the tiles up by the object names given here, so the two lists of
// names must change together.
ActionLook actionLook(const AppLocalizations& l10n, TerritoryAction action, const TerritorySquare& square)
{
    switch (action) {
    case TerritoryAction::add:
        return {MaterialIcons::add, AppColors::seed, l10n.addSquare(), l10n.addSquareCost(),
                QStringLiteral("territoryAdd")};
    case TerritoryAction::attack:
        return {MaterialIcons::flag, AppColors::failure, l10n.attackSquare(), l10n.attackCost(int(attackCost(square))),
                QStringLiteral("territoryAttack")};
    // Upgrade leaves the switch for the return below it, so that the function ends in a return on
    // every path.
    case TerritoryAction::upgrade: break;
    }
    return {MaterialIcons::trendingUp, AppColors::success, l10n.upgradeSquare(),
            l10n.upgradeCostInfo(int(upgradeCost(square))), QStringLiteral("territoryUpgrade")};
}

// What a confirmation says: the title, its lines (the first one the question) and the button.
struct ConfirmContent {
    QString title;
    QList<QWidget*> lines;
    QString confirmLabel;
    bool destructive = false;
};

// The labels are created without a parent. Whoever receives the content owns them; confirmDialog
// either places them in its dialog or deletes them.
ConfirmContent confirmContent(const AppLocalizations& l10n, TerritoryAction action, const TerritorySquare& square)
{
    ConfirmContent c;
    switch (action) {
    case TerritoryAction::attack:
        c.title = l10n.attackSquareDialogTitle();
        // A square whose chat name is missing is asked about as "enemy", a fixed word that is not
        // translated.
        c.lines << label(l10n.attackTerritoryQuestion(square.chatName().value_or(QStringLiteral("enemy"))),
                         FontSize::title, QColor(), QFont::Medium)
                << label(l10n.enemySquareLevel(int(square.level())), FontSize::body, QColor())
                << label(l10n.attackCostDialog(int(attackCost(square))), FontSize::body, AppColors::failure,
                         QFont::Bold);
        c.confirmLabel = l10n.attackButton();
        c.destructive = true;
        break;
    case TerritoryAction::add:
        c.title = l10n.addSquareDialogTitle();
        c.lines << label(l10n.addSquareDialogContent(), FontSize::body, QColor())
                << label(l10n.squareCoordinates(fourDecimals(square.latitude()), fourDecimals(square.longitude())),
                         FontSize::small, QColor())
                << label(l10n.addSquareCost(), FontSize::body, AppColors::warning, QFont::Bold);
        c.confirmLabel = l10n.confirm();
        break;
    case TerritoryAction::upgrade:
        c.title = l10n.upgradeSquareDialogTitle();
        c.lines << label(l10n.upgradeSquareDialogContent(), FontSize::body, QColor())
                << label(l10n.currentLevel(int(square.level())), FontSize::body, QColor())
                << label(l10n.upgradeCostDialog(int(upgradeCost(square))), FontSize::body, AppColors::warning,
                         QFont::Bold);
        c.confirmLabel = l10n.upgradeButton();
        break;
    }
    // The names count from 0, so territoryDialogLine0 is the question and the last one is the
    // cost.
    for (int i = 0; i < c.lines.size(); ++i)
        c.lines[i]->setObjectName(QStringLiteral("territoryDialogLine%1").arg(i));
    return c;
}

// The confirmed action, as the event the bloc runs it with.
void sendAction(TerritoryManagementBloc& bloc, TerritoryAction action, const TerritorySquare& square)
{
    switch (action) {
    case TerritoryAction::attack:
        if (square.id())
            bloc.add(AttackSquareEvent(*square.id()));
        break;
    case TerritoryAction::add: bloc.add(AddSquareEvent(square.latitude(), square.longitude())); break;
    case TerritoryAction::upgrade:
        if (square.id())
            bloc.add(UpgradeSquareEvent(*square.id()));
        break;
    }
}

}  // namespace

ChatMapPage::ChatMapPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_chatId(std::move(chatId)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("chatMapPage"));
    m_bloc = std::make_shared<TerritoryManagementBloc>(m_deps.calls, m_chatId);

    // Both views are built before anything below runs, because retranslate and onState write to
    // their widgets.
    setContent(buildContent());
    buildErrorPage();

    connect(m_map, &MapView::mapTapped, this, &ChatMapPage::tapMapAt);
    // A marker reports only its key, so the square is found by building each square's marker again
    // and comparing keys. The marker on the map may have been drawn as selected while this one is
    // not, so the key must not depend on that flag.
    connect(m_map, &MapView::markerTapped, this, [this](const QString& key) {
        const auto* loaded = std::get_if<TerritoryManagementLoaded>(&m_bloc->state());
        if (!loaded)
            return;
        for (const TerritorySquare& s : loaded->squares)
            if (territorySquareMarker(s, loaded->chat, false).key == key)
                return tapSquare(s);
    });

    // The listeners capture the guard instead of this, so that a call arriving after the page is
    // gone does nothing.
    auto alive = guard(this);
    m_subscription = m_bloc->listen([alive](const TerritoryManagementState& state) {
        if (alive)
            alive.get()->onState(state);
    });
    // The socket source is optional; without it the page is not told of changes made elsewhere.
    if (m_deps.socketEvents)
        m_socketSubscription = m_deps.socketEvents->listen([alive](const SocketEvent& event) {
            if (alive)
                alive.get()->onSocketEvent(event);
        });
    retranslate();
    // Shows the bloc's present state at once. The load is requested only afterwards, with the
    // listener already in place, so none of its states is missed.
    onState(m_bloc->state());
    m_bloc->add(LoadTerritoryDataEvent{});
    detached(loadRole(), QStringLiteral("territory: role"));
}

// The chat's squares on the map, and under it the hint or the tapped square's actions.
QWidget* ChatMapPage::buildContent()
{
    m_content = new QWidget;
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    MapOptions options;
    options.initialCenter = kTerritoryDefaultCenter;
    options.initialZoom = kTerritoryDefaultZoom;
    options.minZoom = 12;
    options.maxZoom = 19;
    options.background = AppColors::greyLight;
    m_map = new MapView(options, m_content);
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // A tile source given with the dependencies wins. Otherwise the window colour decides: a
    // lightness below 128 of 255 counts as dark.
    m_map->setTileSource(m_deps.tiles ? *m_deps.tiles : buildMapTileLayer(dark));
    // The stretch gives the map all the spare height, while the bottom area takes only what its
    // content needs.
    contentColumn->addWidget(m_map, 1);
    m_bottom = new QWidget(m_content);
    m_bottom->setObjectName(QStringLiteral("territoryBottom"));
    m_bottom->setAttribute(Qt::WA_StyledBackground);
    m_bottomLayout = new QVBoxLayout(m_bottom);
    m_bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_bottomLayout->setSpacing(0);
    // The hint starts empty and gets its text from retranslate; rebuildBottom shows it only while
    // no square is selected.
    m_hint = label(QString(), FontSize::compact, AppColors::grey, QFont::Normal, m_bottom);
    m_hint->setObjectName(QStringLiteral("territoryHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setContentsMargins(Spacing::lg, 14, Spacing::lg, 14);
    m_bottomLayout->addWidget(m_hint);
    contentColumn->addWidget(m_bottom);
    return m_content;
}

// A failed load: why, and a retry.
QWidget* ChatMapPage::buildErrorPage()
{
    m_errorView = new LoadErrorView(MaterialIcons::errorOutline, 64, Spacing::lg);
    m_errorView->layout()->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    m_errorView->textLabel()->setObjectName(QStringLiteral("territoryError"));
    m_errorView->retryButton()->setObjectName(QStringLiteral("territoryRetry"));
    body()->useErrorView(m_errorView);
    // Retry sends the same event as the constructor, so a second attempt takes the same path as
    // the first.
    connect(this, &LoadStatePage::retryRequested, this, [this] { m_bloc->add(LoadTerritoryDataEvent{}); });
    return m_errorView;
}

QPushButton* ChatMapPage::retryButton() const
{
    return m_errorView->retryButton();
}

ChatMapPage::~ChatMapPage()
{
    // The subscriptions end before the bloc is closed, so that neither a last state nor a socket
    // event reaches a page being destroyed.
    m_socketSubscription.cancel();
    m_subscription.cancel();
    m_bloc->close();
}

// Fetches whether the user owns the chat, which rebuildBottom needs to decide about the actions.
// Until the answer is there m_isOwner is empty and is read as false, so the actions that depend on
// it do not appear too early.
QCoro::Task<> ChatMapPage::loadRole()
{
    auto alive = guard(this);
    if (!m_deps.chatInfo) {
        m_isOwner = false;
        co_return;
    }
    // The callable is copied into the coroutine, so it outlives the page if that is closed during
    // the wait.
    auto info = m_deps.chatInfo;
    bool owner = false;
    try {
        // Arguments are bound outside co_await: g++ 12 destroys temporaries there twice.
        auto request = info(m_chatId);
        const ChatWithActions answer = co_await std::move(request);
        owner = answer.actions.role() == ChatRole::owner;
    } catch (...) {
        // A failed request is only logged and leaves the user as a non-owner; the map itself does
        // not depend on the role.
        qCWarning(lcMap).noquote() << "Reading the user's role in the chat failed:" << currentExceptionText();
        owner = false;
    }
    // After the wait the page may be gone, so no member is touched before this test.
    if (!alive)
        co_return;
    m_isOwner = owner;
    // The bottom area may have been built while the role was unknown. If the squares are not
    // loaded yet, nothing is needed: showLoaded will read the role later.
    if (const auto* loaded = std::get_if<TerritoryManagementLoaded>(&m_bloc->state()))
        rebuildBottom(*loaded);
}

QString ChatMapPage::mode() const
{
    if (isLoading())
        return QStringLiteral("spinner");
    return body()->isShowingError() ? QStringLiteral("error") : QStringLiteral("map");
}

QString ChatMapPage::errorText() const
{
    return m_errorView->message();
}

void ChatMapPage::tapSquare(const TerritorySquare& square)
{
    m_bloc->add(SelectSquareEvent(square));
}

// Selecting the special clearing square is how a selection is removed; rebuildBottom recognises it
// through isClearingSquare and shows the hint again.
void ChatMapPage::tapMap()
{
    m_bloc->add(SelectSquareEvent(clearingSquare()));
}

void ChatMapPage::tapMapAt(const LatLng& position)
{
    // The whole square answers a tap, not only its marker.
    if (const auto* loaded = std::get_if<TerritoryManagementLoaded>(&m_bloc->state()))
        if (const auto square = territorySquareAt(loaded->squares, position))
            return tapSquare(*square);
    // Reached when no squares are loaded or the tap hit none of them, and then any selection is
    // dropped.
    tapMap();
}

// Asks for a refresh when a notice concerns this map. Notices that are no territory change are
// dropped, and so are all of them while an error is shown, which leaves the retry to the user.
void ChatMapPage::onSocketEvent(const SocketEvent& event)
{
    const std::optional<TerritoryChange> change = territoryChangeIn(event);
    if (!change)
        return;
    const TerritoryManagementState& state = m_bloc->state();
    if (std::holds_alternative<TerritoryManagementError>(state))
        return;
    // While loading, the answer on its way may predate the change.
    const auto* loaded = std::get_if<TerritoryManagementLoaded>(&state);
    // Without loaded squares there is nothing to compare the change with, so it is taken as
    // relevant.
    if (!loaded || territoryChangeConcerns(*change, loaded->chat, loaded->squares))
        m_bloc->add(RefreshTerritoryEvent{});
}

// Brings the page in line with a new state. A dialog opens only when its flag turns from false to
// true against the last state seen: the sequence false, true, true, false, true opens it twice, so
// a mere change of selection does not open it again.
void ChatMapPage::onState(const TerritoryManagementState& state)
{
    if (const auto* loaded = std::get_if<TerritoryManagementLoaded>(&state)) {
        if (loaded->showInsufficientFundsDialog && !m_lastFunds) {
            ++m_fundsDialogs;
            showInsufficientFundsDialog(m_context.overlay(this), m_context.navigator);
        }
        m_lastFunds = loaded->showInsufficientFundsDialog;
        if (loaded->showEmailNotVerifiedDialog && !m_lastEmail)
            showEmailNotVerifiedDialog(m_context.overlay(this));
        m_lastEmail = loaded->showEmailNotVerifiedDialog;
        // Unlike the dialogs, the refusal is not compared with the previous state: each loaded
        // state that carries one shows a snack bar.
        if (!loaded->refusal.isEmpty())
            if (OverlayHost* host = m_context.overlay(this))
                host->showSnackBar(SnackBar::failure(loaded->refusal));
        showContent();
        // The view is fitted only on the first loaded state after loading or an error, so later
        // ones keep the user's position and zoom.
        showLoaded(*loaded, !m_wasLoaded);
        m_wasLoaded = true;
        return;
    }
    // Leaving the loaded state forgets the flags, so the next loaded state may open its dialogs
    // and fits the map again.
    m_lastFunds = false;
    m_lastEmail = false;
    m_wasLoaded = false;
    if (const auto* error = std::get_if<TerritoryManagementError>(&state)) {
        showFailure(error->message);
        return;
    }
    showLoading();
}

// Redraws every polygon and marker from the state. Own squares are collected apart from the others
// and come first in both lists handed to the map. With refit the view also moves to the squares.
void ChatMapPage::showLoaded(const TerritoryManagementLoaded& state, bool refit)
{
    const QColor chatColor = territoryChatColor(state.chat);
    // The map's own palette, as its tiles follow it.
    const bool dark = schemeFor(m_map).dark;
    QVector<MapPolygon> own, other;
    QVector<MapMarker> ownMarkers, otherMarkers;
    for (const TerritorySquare& s : state.squares) {
        // A square without corners gets no polygon, but the loop further down still gives it a
        // marker.
        if (s.vertices().isEmpty())
            continue;
        const bool selected = isSelectedSquare(state.selectedSquare, s);
        MapPolygon poly;
        // Corners with fewer than two numbers are skipped, as reading the second one would go out
        // of range.
        for (const QList<double>& v : s.vertices())
            if (v.size() >= 2)
                poly.points.append({v.at(0), v.at(1)});
        if (s.isOwned()) {
            // An own square under attack is marked as the attacker sees it.
            const QColor color = s.isUnderAttack() ? squareLook(SquareLookKind::attacked, dark).border : chatColor;
            // The fill's opacity tells the selection: 0.6 * 255 gives 153 for the selected square,
            // 0.35 * 255 rounds to 89 for the rest. The border keeps the full colour.
            poly.fill = QColor(color.red(), color.green(), color.blue(), qRound((selected ? 0.6 : 0.35) * 255));
            poly.border = color;
            poly.borderWidth = selected ? 5 : 3;
            own.append(poly);
        } else {
            const SquareLook look = squareLook(territorySquareLook(s), dark);
            poly.fill = look.fill;
            // The selected square gets the same opacity of 153 as an own one; otherwise the look's
            // own opacity stays.
            if (selected)
                poly.fill.setAlpha(qRound(0.6 * 255));
            // Dotted: a rival's red square never passes for one's own in a red chat colour.
            poly.border = look.border;
            poly.borderWidth = selected ? 4 : 2.5;
            poly.dotted = true;
            poly.dotSpacing = 2.5;
            other.append(poly);
        }
    }
    for (const TerritorySquare& s : state.squares) {
        const bool selected = isSelectedSquare(state.selectedSquare, s);
        (s.isOwned() ? ownMarkers : otherMarkers).append(territorySquareMarker(s, state.chat, selected));
    }
    m_map->setPolygons(own + other);
    m_map->setMarkers(ownMarkers + otherMarkers);
    if (refit) {
        // The margin of 32 on each side keeps the outer squares off the map's edge. With no bounds
        // to fit, the default centre and zoom are used.
        if (const auto bounds = territoryBounds(state.chat, state.squares))
            m_map->controller()->fitBounds(*bounds, QMarginsF(32, 32, 32, 32));
        else
            m_map->controller()->move(kTerritoryDefaultCenter, kTerritoryDefaultZoom);
    }
    rebuildBottom(state);
}

// Replaces the area under the map with what fits the selection. The old panels are deleted at
// once, which also takes them out of the layout, and the pointers are cleared because event() and
// actionButton() read null as "no panel".
void ChatMapPage::rebuildBottom(const TerritoryManagementLoaded& state)
{
    delete m_info;
    m_info = nullptr;
    delete m_actions;
    m_actions = nullptr;
    // The clearing square is a selection in form only and counts as none.
    const bool selected = state.selectedSquare && !isClearingSquare(*state.selectedSquare);
    m_hint->setVisible(!selected);
    if (!selected) {
        // Forgetting the key lets the same square fade in again when it is picked after its panel
        // was closed.
        m_shownKey.clear();
        return;
    }
    const TerritorySquare& square = *state.selectedSquare;
    m_info = buildInfoPanel(square, territoryChatColor(state.chat));
    m_bottomLayout->addWidget(m_info);
    if (showsTerritoryActions(square, m_isOwner.value_or(false))) {
        m_actions = buildActionsPanel(square);
        m_bottomLayout->addWidget(m_actions);
    }
    // Another square fades in; the same square rebuilt (the owner flag arrived) does not.
    const QString key = territoryPositionKey(square.latitude(), square.longitude());
    if (key != m_shownKey) {
        // The actions panel is absent when no actions are shown, hence the null test.
        for (QWidget* w : {m_info, m_actions})
            if (w)
                fadeIn(w);
    }
    m_shownKey = key;
}

QWidget* ChatMapPage::buildInfoPanel(const TerritorySquare& square, const QColor& chatColor)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* panel = new QWidget(m_bottom);
    panel->setObjectName(QStringLiteral("territoryInfoPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::lg);
    column->setSpacing(0);
    auto* handle = new QWidget(panel);
    handle->setFixedSize(36, 4);
    Theme::setSurface(handle, Theme::Surface::handle);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    const QColor levelColor = territoryLevelColor(square, chatColor);
    auto* chip = new PillLabel(levelColor, Radius::md, QMargins(10, Spacing::xs, 10, Spacing::xs), panel);
    // Panel texts are set only while building, so a change of language needs a new panel;
    // changeEvent sees to that.
    chip->setText(AppLocalizations::current().levelShort(square.level()));
    chip->setObjectName(QStringLiteral("territoryLevelChip"));
    // The text colour is derived from the chip's own colour, so it has to be computed anew
    // whenever that colour changes.
    chip->setTextColor(territoryLevelTextColor(levelColor));
    chip->setFont(TextFormat{TypeRole::compact, QFont::Bold}.font(chip->font()));
    row->addWidget(chip);
    QLabel* coords = label(l10n.squareCoords(fourDecimals(square.latitude()), fourDecimals(square.longitude())),
                           FontSize::small, AppColors::grey, QFont::Normal, panel);
    coords->setObjectName(QStringLiteral("territoryCoords"));
    row->addWidget(coords, 1);
    column->addLayout(row);
    column->addSpacing(10);

    // One instant is taken for the whole panel, so its times are all worded against the same now.
    const DateTime now = DateTime::fromMicrosecondsSinceEpoch(Clock::current().nowMicroseconds());
    auto* stats = new WrapRow(20, 8, panel);
    stats->setObjectName(QStringLiteral("territoryStats"));
    stats->addItem(
        statChip(MaterialIcons::checkCircle, AppColors::success,
                 square.checkinCount() > 0 ? l10n.checkinCountLabel(square.checkinCount()) : l10n.squareNoCheckins()));
    if (square.lastCheckin())
        stats->addItem(statChip(MaterialIcons::accessTime, AppColors::grey,
                                l10n.lastCheckinLabel(territoryTimeText(l10n, *square.lastCheckin(), now))));
    // The attack chip needs an end time as well; an attack without one shows no chip here, and the
    // immunity chip below is ruled out too.
    if (square.isUnderAttack() && square.activeAttackExpiresAt())
        stats->addItem(
            statChip(MaterialIcons::error, AppColors::warning,
                     l10n.underAttackUntilDate(territoryTimeText(l10n, *square.activeAttackExpiresAt(), now))));
    // Reading the end time relies on hasActiveImmunity() being true only when that time is set.
    if (!square.isUnderAttack() && square.hasActiveImmunity())
        stats->addItem(statChip(MaterialIcons::shield, AppColors::seed,
                                l10n.squareImmunityDate(territoryTimeText(l10n, *square.attackImmunityUntil(), now))));
    column->addWidget(stats);
    return panel;
}

QWidget* ChatMapPage::buildActionsPanel(const TerritorySquare& square)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* panel = new QWidget(m_bottom);
    panel->setObjectName(QStringLiteral("territoryActions"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(Spacing::lg, 0, Spacing::lg, Spacing::sm);
    column->setSpacing(0);
    auto* divider = new RoundedBox(BoxLook{translucent(AppColors::grey, 89), QColor(), 0}, panel);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    column->addSpacing(Spacing::sm);
    column->addWidget(label(l10n.availableActions(), FontSize::body, QColor(), QFont::Bold, panel));
    // territoryActions decides which tiles appear and in which order; an empty answer leaves just
    // the heading.
    for (const TerritoryAction action : territoryActions(square))
        column->addWidget(actionTile(action, square, panel));
    return panel;
}

// One action as a tappable row: its icon, what it does and what it costs.
QPushButton* ChatMapPage::actionTile(TerritoryAction action, const TerritorySquare& square, QWidget* panel)
{
    const ActionLook look = actionLook(AppLocalizations::current(), action, square);
    auto* tile = new QPushButton(panel);
    tile->setObjectName(look.name);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    Theme::setVariant(tile, Theme::ButtonVariant::text);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(Spacing::lg);
    row->addWidget(iconLabel(look.icon, 24, look.color, tile));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* t = label(look.title, FontSize::body, palette().color(QPalette::WindowText), QFont::DemiBold, tile);
    // The mouse events go to the button underneath, so the text is part of the clickable area.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel* s = label(look.subtitle, FontSize::small, AppColors::grey, QFont::Normal, tile);
    s->setObjectName(look.name + QStringLiteral("Cost"));
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(t);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    // A push button computes its size from its own text and icon and ignores a layout placed
    // inside it, so the height needed is set by hand.
    tile->setMinimumHeight(row->sizeHint().height());
    // The square is captured by value, because the state it came from may have been replaced
    // before the click.
    connect(tile, &QPushButton::clicked, this, [this, action, square] { confirm(action, square); });
    return tile;
}

// Finds the tile by the object name that actionLook gave it; null when the panel is absent or does
// not offer the action.
QPushButton* ChatMapPage::actionButton(TerritoryAction action) const
{
    if (!m_actions)
        return nullptr;
    const char* name = action == TerritoryAction::upgrade ? "territoryUpgrade"
                       : action == TerritoryAction::add   ? "territoryAdd"
                                                          : "territoryAttack";
    return m_actions->findChild<QPushButton*>(QString::fromLatin1(name));
}

void ChatMapPage::confirm(TerritoryAction action, const TerritorySquare& square)
{
    detached(confirmTerritoryAction(action, square), QStringLiteral("territory action"));
}

// The square is taken by value, so the coroutine keeps its own copy while the dialog is open,
// however often the state changes meanwhile.
QCoro::Task<> ChatMapPage::confirmTerritoryAction(TerritoryAction action, TerritorySquare square)
{
    auto alive = guard(this);
    // Only a weak reference is held, so an open dialog does not keep the bloc alive after its page
    // has gone.
    std::weak_ptr<TerritoryManagementBloc> bloc = m_bloc;
    ConfirmContent content = confirmContent(AppLocalizations::current(), action, square);
    auto dialog =
        confirmDialog(m_context.overlay(this), content.title, content.lines, content.confirmLabel, content.destructive);
    const bool yes = co_await std::move(dialog);
    auto target = bloc.lock();
    // The action is sent only if the page and the bloc both still exist and the user agreed.
    if (!alive || !yes || !target)
        co_return;
    sendAction(*target, action, square);
}

// Sets the texts that outlive a selection. The panels under the hint are not covered, so
// changeEvent rebuilds those.
void ChatMapPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.chatMap());
    m_hint->setText(l10n.tapSquareForInfo());
    m_errorView->setRetryText(l10n.retry());
}

bool ChatMapPage::event(QEvent* event)
{
    // Esc closes the picked square's panel first; without one it is the window's way back.
    if (closesSheet(event, m_info != nullptr)) {
        // Other events that closesSheet accepts are consumed without acting, so that one key
        // stroke clears the selection only once.
        if (event->type() == QEvent::KeyPress)
            tapMap();
        return true;
    }
    return LoadStatePage::event(event);
}

void ChatMapPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The same square stays selected, so its key is unchanged and the new panels appear
        // without a fade.
        if (const auto* loaded = std::get_if<TerritoryManagementLoaded>(&m_bloc->state()))
            rebuildBottom(*loaded);
    }
    // The squares' looks follow a theme switched while the map is shown, once its palette and
    // style sheet are both in place.
    if (event->type() == QEvent::PaletteChange && m_map)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The state is read when the queued call runs, not when it was queued, so the
                // newest squares are drawn. The view is not refitted, so the map stays where the
                // user left it.
                if (const auto* loaded = std::get_if<TerritoryManagementLoaded>(&m_bloc->state()))
                    showLoaded(*loaded, false);
            },
            Qt::QueuedConnection);
    LoadStatePage::changeEvent(event);
}

}  // namespace zelmo
