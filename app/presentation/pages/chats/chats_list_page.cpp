#include "presentation/pages/chats/chats_list_page.h"

#include "core/theme/theme.h"
#include "core/async/guard.h"
#include "core/async/detached.h"
#include "core/time/date_time.h"
#include "core/errors/log_categories.h"
#include "core/layout/right_panel_controller.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "data/local/point_store.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/pages/chats/result_lists.h"
#include "presentation/pages/chats/universal_search_bar.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/load_state_page.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/wallet_balance_badge.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The app bar's and the tabs' fill: white in the light look, the surface in the dark one.
QColor barFill(const ColorScheme& s)
{
    return s.dark ? s.surface : QColor(Qt::white);
}

// A quiet text: the theme's text colour faded, at a type step.
void setFadedText(QLabel* label, const ColorScheme& s, qreal alpha, int pixelSize, QFont::Weight weight)
{
    QColor color = s.onSurface;
    color.setAlphaF(float(alpha));
    Theme::setTextColor(label, color);
    QFont font = label->font();
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
}

// The bars' bottom line: the outline faded to 60 %.
QColor barLine(const ColorScheme& s)
{
    QColor c = s.outlineVariant;
    c.setAlpha(int(0.6 * 255));
    return c;
}

// The app bar's box: the bar fill with a one-pixel line along its bottom.
class ChatsAppBar : public QWidget {
public:
    explicit ChatsAppBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("chatsAppBar")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = schemeFor(this);
        QPainter p(this);
        p.fillRect(rect(), barFill(s));
        p.fillRect(QRect(0, height() - 1, width(), 1), barLine(s));
    }
};

// The two tabs under the app bar, painted: each a label of medium weight over a one-pixel line,
// the current one in the primary colour over a three-pixel line.
class ChatsTabBar : public QTabBar {
public:
    explicit ChatsTabBar(QWidget* parent) : QTabBar(parent)
    {
        setObjectName(QStringLiteral("chatsPageTabs"));
        setExpanding(true);
        setDrawBase(false);
    }

protected:
    static constexpr int kPadX = Spacing::sm, kPadY = Spacing::md, kLine = 1, kCurrentLine = 3;

    QFont labelFont() const
    {
        QFont f = font();
        f.setWeight(QFont::Medium);
        return f;
    }

    // Every tab is as tall as the current one, so the bar keeps its height when the tab changes.
    QSize tabSizeHint(int index) const override
    {
        const QFontMetrics fm(labelFont());
        return {fm.horizontalAdvance(tabText(index)) + 2 * kPadX, fm.height() + 2 * kPadY + kCurrentLine};
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = schemeFor(this);
        QPainter p(this);
        p.fillRect(rect(), barFill(s));
        p.setFont(labelFont());
        for (int i = 0; i < count(); ++i) {
            const QRect tab = tabRect(i);
            const bool current = i == currentIndex();
            const int line = current ? kCurrentLine : kLine;
            p.fillRect(QRect(tab.left(), tab.bottom() - line + 1, tab.width(), line), current ? s.primary : barLine(s));
            p.setPen(current ? s.primary : s.onSurfaceVariant);
            p.drawText(tab.adjusted(kPadX, kPadY, -kPadX, -kPadY - line), Qt::AlignCenter, tabText(i));
            if (current && hasFocus()) {
                // Reached from the keyboard: the style's focus frame around the current tab.
                QStyleOptionFocusRect focus;
                focus.initFrom(this);
                focus.rect = tab.adjusted(Spacing::xs, Spacing::xs, -Spacing::xs, -Spacing::xs - line);
                style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
            }
        }
    }
};

// The narrow layout's way to a new direct message: a rounded square in the primary container
// colour, a shade darker under the pointer, with the icon in its middle.
class NewDirectChatFab : public QToolButton {
public:
    explicit NewDirectChatFab(QWidget* parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("newDirectChatFab"));
        setFixedSize(48, 48);
        setIconSize(QSize(22, 22));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QToolButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QToolButton::leaveEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& s = schemeFor(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? s.primaryContainer.darker(108) : s.primaryContainer);
        p.drawRoundedRect(QRectF(rect()), Radius::lg, Radius::lg);
        const QRect iconBox(QPoint(0, 0), iconSize());
        icon().paint(&p, iconBox.translated(rect().center() - iconBox.center()));
    }
};

// Content with wrapping text, centred vertically at the full width: a wrapped label then gets
// the height of all its lines (a horizontally centred one keeps its one-line height and clips).
QWidget* wrappingCentredPage(QWidget* content, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(content);
    column->addStretch();
    return page;
}

// The wide layout's way to a new direct message (narrow windows have the floating button).
class NewDirectChatAppBarButton : public WideOnlyButton {
public:
    NewDirectChatAppBarButton(std::function<void()> press, QWidget* parent)
        : WideOnlyButton(
              MaterialIcons::edit, [] { return AppLocalizations::current().newDirectMessage(); }, parent),
          m_press(std::move(press))
    {
        setObjectName(QStringLiteral("desktopNewDirectChatButton"));
    }

protected:
    void onPressed() override { m_press(); }

private:
    std::function<void()> m_press;
};

// The rows a container's state leaves: each loaded state's change applied in turn.
void takeChatRows(ChatListModel& model, const ChatsListState& state)
{
    if (const auto* loaded = std::get_if<ChatsListLoaded>(&state)) {
        static bool firstRowsNoted = false;
        if (loaded->count > 0 && !std::exchange(firstRowsNoted, true))
            qCDebug(lcStartup) << "chat rows reach the page";
        model.applyUpdate(loaded->update);
        model.setSynced(loaded->synced);
    } else if (std::holds_alternative<ChatsListLoading>(state) && (model.rowCount() > 0 || model.hasWaitingList())) {
        model.setOrder({});  // the store's moves follow from an empty list
    }
}

}  // namespace

Broadcast<Unit>& ChatsListPage::pointsRefreshStream()
{
    static auto* channel = new Broadcast<Unit>();
    return *channel;
}

void ChatsListPage::triggerPointsRefresh()
{
    pointsRefreshStream().publish(Unit{});
}

ChatsListPage::ChatsListPage(PageContext context, Dependencies deps, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_nav(m_context.navigator)
{
    setObjectName(QStringLiteral("chatsListPage"));
    m_points = new PointsLoader(m_deps.myPoints, m_deps.favoritePoints, this);
    m_search = new UniversalSearchController(m_deps.serverSearch, m_deps.localSearch, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(buildTabBar());
    column->addWidget(buildStorageFullNotice());
    m_tabPages = new QStackedWidget(this);
    m_tabPages->addWidget(buildChatsTab());
    m_tabPages->addWidget(buildPointsTab());
    column->addWidget(m_tabPages, 1);
    connect(m_tabs, &QTabBar::currentChanged, m_tabPages, &QStackedWidget::setCurrentIndex);

    m_fab = new NewDirectChatFab(this);
    connect(m_fab, &QToolButton::clicked, this, [this] { openNewDirectChat(*m_nav); });

    followSources();
    detached(m_points->load(), QStringLiteral("points tab"));

    for (QLabel* text : {m_title, m_emptyTitle, m_emptySubtitle, m_noPoints})
        text->installEventFilter(this);
    retranslate();
    showBlocState();
    showPoints();
}

// The chats tab and the points tab; hidden until the user has points.
namespace {
// A lasting notice above the list, in the scheme's error colours (they follow light and dark).
class LastingNotice : public QLabel {
public:
    explicit LastingNotice(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
        Theme::setTextRole(this, Theme::TextRole::bodyCompact);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& scheme = schemeFor(this);
        QPainter p(this);
        p.fillRect(rect(), scheme.errorContainer);
        p.setPen(scheme.onErrorContainer);
        p.setFont(font());
        p.drawText(contentsRect(), int(Qt::AlignLeading | Qt::AlignVCenter | Qt::TextWordWrap), text());
    }
};
}  // namespace

QWidget* ChatsListPage::buildStorageFullNotice()
{
    m_storageFull = new LastingNotice(this);
    m_storageFull->setObjectName(QStringLiteral("storageFullNotice"));
    m_storageFull->setVisible(m_deps.bloc->storageFull());
    return m_storageFull;
}

QTabBar* ChatsListPage::buildTabBar()
{
    m_tabs = new ChatsTabBar(this);
    m_tabs->addTab(QString());
    m_tabs->addTab(QString());
    m_tabs->hide();
    return m_tabs;
}

// What the page follows: the search, the points, the right pane's selection, the chats container
// and the refresh channels.
void ChatsListPage::followSources()
{
    connect(m_search, &UniversalSearchController::changed, this, &ChatsListPage::showSearch);
    connect(m_points, &PointsLoader::changed, this, &ChatsListPage::showPoints);
    if (m_deps.pane) {
        connect(m_deps.pane, &RightPanelController::selectionChanged, this, [this] {
            m_chatList->viewport()->update();
            m_pointList->viewport()->update();
        });
    }

    // The rows follow every state in order (each carries its change); the tab shows the newest.
    m_blocSubscription = m_deps.bloc->listen([this](const ChatsListState& state) {
        takeChatRows(*m_chatModel, state);
        showBlocState();
    });
    m_storageFullSubscription =
        m_deps.bloc->storageFullChanges().listen([this](bool full) { m_storageFull->setVisible(full); });
    m_noticeSubscription = m_deps.bloc->notices().listen([this](const QString& text) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnackBar(SnackBar::failure(text));
    });
    // A container that already follows the store has handed out changes this page never saw.
    if (std::holds_alternative<ChatsListLoaded>(m_deps.bloc->state()))
        m_deps.bloc->add(LoadChatsEvent{});
    std::weak_ptr<ChatsListBloc> weakBloc = m_deps.bloc;
    m_refreshSubscription = ChatsListBloc::refreshStream().listen([weakBloc](const Unit&) {
        if (auto bloc = weakBloc.lock())
            bloc->add(RefreshChatsEvent{});
    });
    auto reloadPoints = [alive = guard(this)](const auto&) {
        if (alive)
            detached(alive.get()->m_points->load(), QStringLiteral("points tab"));
    };
    m_pointsSubscription = pointsRefreshStream().listen(reloadPoints);
    if (m_deps.store)
        m_favoritesSubscription = m_deps.store->favoritesStream().listen(reloadPoints);
}

ChatsListPage::~ChatsListPage()
{
    m_blocSubscription.cancel();
    m_refreshSubscription.cancel();
    m_pointsSubscription.cancel();
    m_favoritesSubscription.cancel();
    // The page owns its container: closing it stops following the store.
    if (m_deps.bloc)
        m_deps.bloc->close();
}

QWidget* ChatsListPage::buildAppBar()
{
    auto* bar = new ChatsAppBar(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(Spacing::lg, 0, Spacing::xs, 0);
    row->setSpacing(0);
    m_title = new QLabel(bar);
    m_title->setObjectName(QStringLiteral("chatsTitle"));
    QFont f = m_title->font();
    f.setPixelSize(FontSize::headline);
    m_title->setFont(f);
    row->addWidget(m_title, 1);
    row->addWidget(new NewDirectChatAppBarButton([this] { openNewDirectChat(*m_nav); }, bar));
    row->addWidget(new DesktopCreateButton(m_nav, bar));
    row->addWidget(new DesktopMapButton(m_nav, bar));
    if (m_deps.wallet)
        row->addWidget(new WalletBalanceBadge(m_deps.wallet, m_nav, bar));
    return bar;
}

// No chats yet: an icon, a title and a hint.
QWidget* ChatsListPage::buildEmptyPage()
{
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(0);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setObjectName(QStringLiteral("emptyIcon"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    emptyColumn->addSpacing(Spacing::lg);
    m_emptyTitle = centredLabel(empty, "emptyTitle");
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addSpacing(Spacing::sm);
    m_emptySubtitle = centredLabel(empty, "emptySubtitle");
    emptyColumn->addWidget(m_emptySubtitle);
    m_emptyPage = wrappingCentredPage(empty, nullptr);
    return m_emptyPage;
}

// A row shows the time of a message sent today and the date of an older one. Rows are painted
// only when they change, so the rows shown are painted again when the local day turns.
void ChatsListPage::repaintAtDayTurn()
{
    const QDateTime now = DateTime::now().toLocal().toQDateTime();
    const qint64 untilMidnight = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0)));
    m_dayTurn =
        m_context.timers()->singleShot(std::chrono::milliseconds(std::max<qint64>(untilMidnight, 0) + 1), [this] {
            m_chatList->viewport()->update();
            repaintAtDayTurn();
        });
}

void ChatsListPage::buildChatList()
{
    m_chatModel = new ChatListModel(
        [bloc = std::weak_ptr<ChatsListBloc>(m_deps.bloc)](const QList<qint64>& ids) {
            const std::shared_ptr<ChatsListBloc> reader = bloc.lock();
            return reader ? reader->readRows(ids) : QList<ChatRow>();
        },
        this);
    m_chatModel->setPace(ChatListModel::kLivePace);
    m_chatList = new OpeningListView;
    m_chatList->setObjectName(QStringLiteral("chatList"));
    m_chatList->setModel(m_chatModel);
    m_chatList->setUniformItemSizes(true);
    m_chatList->setItemDelegate(new ChatRowDelegate(
        *m_chatModel,
        [this]() -> QString {
            if (!isWide() || !m_deps.pane)
                return QString();
            return m_deps.pane->selectedChatId().value_or(QString());
        },
        m_chatList));
    connect(m_chatList, &OpeningListView::rowOpened, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_chatModel->rowCount())
            openChatRow(*m_nav, m_chatModel->rowAt(index.row()));
    });
    repaintAtDayTurn();
    // A chat lifted by a draft or a message while the pointer is over the list waits until it
    // leaves, so the row under the pointer is the one a click opens.
    connect(m_chatList, &OpeningListView::pointerInside, m_chatModel, &ChatListModel::setOrderHeld);
}

// The chats could not be loaded: the reason and a retry, in the load view.
void ChatsListPage::buildErrorView()
{
    m_errorView = new LoadErrorView(MaterialIcons::error, 64, Spacing::lg);
    // The reason keeps the side room it had as a page of its own (a margin inside a margin).
    const int side = Spacing::xxl + m_errorView->layout()->contentsMargins().left();
    m_errorView->textLabel()->setObjectName(QStringLiteral("chatsErrorText"));
    m_errorView->textLabel()->setContentsMargins(side, 0, side, 0);
    m_chatsLoad->useErrorView(m_errorView);
    connect(m_chatsLoad, &ListLoadView::retryRequested, this, [this] { m_deps.bloc->add(LoadChatsEvent{}); });
}

// Chats, users, points and messages found; each row opens what it names.
void ChatsListPage::buildSearchList()
{
    m_searchModel = new SearchResultsModel(this);
    m_searchList = new OpeningListView(m_chatsStack);
    m_searchList->setObjectName(QStringLiteral("searchResults"));
    m_searchList->setModel(m_searchModel);
    m_searchList->setItemDelegate(new SearchResultDelegate(*m_searchModel, m_searchList));
    connect(m_searchList, &OpeningListView::rowOpened, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= m_searchModel->rowCount())
            return;
        const SearchResultsModel::Item item = m_searchModel->itemAt(index.row());
        if (const auto* h = std::get_if<ChatHit>(&item))
            openChatHit(*m_nav, *h);
        else if (const auto* u = std::get_if<UserHit>(&item))
            openUserHit(*m_nav, *u);
        else if (const auto* p = std::get_if<PointHit>(&item))
            openPointHit(*m_nav, *p);
        else if (const auto* m = std::get_if<MessageHit>(&item))
            openMessageHit(*m_nav, *m);
    });
}

QWidget* ChatsListPage::buildChatsTab()
{
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_searchBar = new UniversalSearchBar([this](const QString& q) { m_search->onQuery(q); }, {}, tab);
    column->addWidget(m_searchBar);
    m_chatsStack = new QStackedWidget(tab);
    column->addWidget(m_chatsStack, 1);

    // The chats themselves load; the search pages beside them do not.
    m_chatsLoad = new ListLoadView(SpinnerLook{.stroke = 4, .inset = 4}, m_chatsStack);
    m_chatsLoad->setObjectName(QStringLiteral("chatsLoadView"));
    buildChatList();
    m_chatsLoad->setContent(m_chatList, buildEmptyPage());
    buildErrorView();
    m_chatsStack->addWidget(m_chatsLoad);

    m_searchingPage = centredPage(new BusySpinner(36, SpinnerLook{.stroke = 4, .inset = 4}), m_chatsStack);
    m_chatsStack->addWidget(m_searchingPage);
    m_nothingText = centredLabel(nullptr, "nothingFoundText");
    m_nothingText->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    m_nothingPage = wrappingCentredPage(m_nothingText, m_chatsStack);
    m_chatsStack->addWidget(m_nothingPage);

    buildSearchList();
    m_chatsStack->addWidget(m_searchList);
    return tab;
}

QWidget* ChatsListPage::buildPointsTab()
{
    m_pointsStack = new QStackedWidget(this);
    m_noPoints = centredLabel(nullptr, "noPointsText");
    m_pointsStack->addWidget(centredPage(m_noPoints, m_pointsStack));
    m_pointModel = new PointListModel(this);
    m_pointList = new OpeningListView(m_pointsStack);
    m_pointList->setObjectName(QStringLiteral("pointList"));
    m_pointList->setModel(m_pointModel);
    m_pointList->setItemDelegate(new PointItemDelegate(
        *m_pointModel,
        [this]() -> QString {
            if (!isWide() || !m_deps.pane)
                return QString();
            return m_deps.pane->selectedPointId().value_or(QString());
        },
        m_pointList));
    connect(m_pointList, &OpeningListView::rowOpened, this, [this](const QModelIndex& index) {
        if (!index.isValid() || index.row() >= m_pointModel->rowCount())
            return;
        if (const auto* e = std::get_if<PointListModel::Entry>(&m_pointModel->itemAt(index.row())))
            openPointRow(*m_nav, e->point);
    });
    m_pointsStack->addWidget(m_pointList);
    return m_pointsStack;
}

bool ChatsListPage::isWide() const
{
    return m_nav->isWide();
}

QWidget* ChatsListPage::newDirectChatButton() const
{
    return m_fab;
}

void ChatsListPage::showBlocState()
{
    if (m_search->showsResults())
        return showSearch();
    const ChatsListState& state = m_deps.bloc->state();
    m_chatsStack->setCurrentWidget(m_chatsLoad);
    if (const auto* loaded = std::get_if<ChatsListLoaded>(&state))
        m_chatsLoad->showList(loaded->count == 0);
    else if (const auto* error = std::get_if<ChatsListError>(&state))
        m_chatsLoad->showError(error->message);
    else
        m_chatsLoad->showLoading();
}

void ChatsListPage::showSearch()
{
    if (!m_search->showsResults())
        return showBlocState();
    if (m_search->searching()) {
        // Results already shown stay usable while the next query runs.
        if (m_chatsStack->currentWidget() != m_searchList)
            m_chatsStack->setCurrentWidget(m_searchingPage);
        return;
    }
    if (m_search->isEmptyResult()) {
        m_nothingText->setText(AppLocalizations::current().nothingFoundFor(m_search->query()));
        m_chatsStack->setCurrentWidget(m_nothingPage);
        return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    m_searchModel->setResults(m_search->result(), m_search->messageHits(),
                              {l10n.navChats(), l10n.navProfile(), l10n.navPoints(), l10n.messagesSection()});
    m_chatsStack->setCurrentWidget(m_searchList);
}

void ChatsListPage::showPoints()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const PointLists& lists = m_points->points();
    m_pointModel->setPoints(lists, l10n.myPoints(), l10n.myFavoritePoints());
    m_pointsStack->setCurrentIndex(lists.isEmpty() ? 0 : 1);
    const bool has = m_points->hasPoints();
    if (!has && m_tabs->currentIndex() != 0)
        m_tabs->setCurrentIndex(0);
    m_tabs->setVisible(has);
}

QString ChatsListPage::chatsTabMode() const
{
    QWidget* current = m_chatsStack->currentWidget();
    if (current == m_chatsLoad) {
        if (m_chatsLoad->isLoading())
            return QStringLiteral("spinner");
        if (m_chatsLoad->isShowingError())
            return QStringLiteral("error");
        return m_chatsLoad->currentWidget() == m_emptyPage ? QStringLiteral("empty") : QStringLiteral("list");
    }
    if (current == m_searchingPage)
        return QStringLiteral("searching");
    if (current == m_nothingPage)
        return QStringLiteral("nothing");
    return QStringLiteral("results");
}

QString ChatsListPage::errorText() const
{
    return m_errorView->message();
}

QPushButton* ChatsListPage::retryButton() const
{
    return m_errorView->retryButton();
}

QString ChatsListPage::nothingFoundText() const
{
    return m_nothingText->text();
}

void ChatsListPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const ColorScheme& s = schemeFor(this);
    m_title->setText(l10n.chatsTitle());
    m_tabs->setTabText(0, l10n.navChats());
    m_tabs->setTabText(1, l10n.navPoints());
    m_storageFull->setText(l10n.storageFull());
    m_emptyTitle->setText(l10n.noChatsYet());
    m_emptySubtitle->setText(l10n.noChatsYetSubtitle());
    m_chatsLoad->setRetryText(l10n.retry());
    m_noPoints->setText(l10n.noPointsYet());
    m_fab->setToolTip(l10n.newDirectMessage());
    m_fab->setAccessibleName(l10n.newDirectMessage());

    // The painted bars follow the scheme on their next paint.
    findChild<QWidget*>(QStringLiteral("chatsAppBar"))->update();
    styleTexts();
    m_fab->update();
    if (auto* icon = findChild<QLabel*>(QStringLiteral("emptyIcon"))) {
        QColor c = s.onSurface;
        c.setAlphaF(0.25f);
        icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::chatBubbleOutline, 64, c));
    }
    m_tabs->update();
    m_fab->setIcon(MaterialIcons::icon(MaterialIcons::edit, 22, s.onPrimaryContainer));
    if (m_search->showsResults())
        showSearch();
    showPoints();
}

// The title and the empty texts in their own sizes and colours of the page's theme.
void ChatsListPage::styleTexts()
{
    const ColorScheme& s = schemeFor(this);
    Theme::setTextColor(m_title, s.onSurface);
    setFadedText(m_emptyTitle, s, 0.55, FontSize::title, QFont::DemiBold);
    setFadedText(m_emptySubtitle, s, 0.4, FontSize::compact, QFont::Normal);
    setFadedText(m_noPoints, s, 0.5, 0, QFont::Normal);
}

void ChatsListPage::placeFab()
{
    const bool wide = isWide();
    m_fab->setVisible(!wide);
    if (wide)
        return;
    // Above the shell's round create button, which floats 16 pixels from this corner.
    constexpr int kShellButton = 56;
    const int gap = Spacing::lg;
    m_fab->move(width() - gap - kShellButton + (kShellButton - m_fab->width()) / 2,
                height() - gap - kShellButton - gap - m_fab->height());
    m_fab->raise();
}

void ChatsListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeFab();
    m_chatList->viewport()->update();
}

void ChatsListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeFab();
}

bool ChatsListPage::eventFilter(QObject* watched, QEvent* event)
{
    // Polished again (moved into another frame of the shell, a new style sheet), a text gets back
    // the look it had when first polished, which may be none or another theme's: it takes its own.
    if (event->type() == QEvent::StyleChange &&
        (watched == m_title || watched == m_emptyTitle || watched == m_emptySubtitle || watched == m_noPoints))
        styleTexts();
    return QWidget::eventFilter(watched, event);
}

void ChatsListPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

}  // namespace zelmo
