#include "presentation/pages/points/point_details_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/config/app_config.h"
#include "core/di/service_locator.h"
#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/platform/code_scanner.h"
#include "core/platform/location_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "domain/repositories/point_details_repository.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/pages/points/event_create_page.h"
#include "presentation/pages/points/events_section.h"
#include "presentation/pages/points/page_push.h"
#include "presentation/pages/points/point_details_parts.h"
#include "presentation/pages/points/qr_scanner_page.h"
#include "presentation/pages/points/qr_sheet.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/chat_flag_avatar.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

namespace zelmo {

namespace {

const QColor kLinkBlue(0x1E, 0x88, 0xE5);
const QColor kAmber(0xFF, 0xB3, 0x00);
const QColor kExpiredRed(0xD3, 0x2F, 0x2F);

// A thin grey line between the point's details and its events; a plain line is drawn in the
// text colour.
QFrame* faintDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128, 77));
    divider->setPalette(palette);
    return divider;
}

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize = 0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pixelSize || bold) {
        QFont f = label->font();
        if (pixelSize)
            f.setPixelSize(pixelSize);
        f.setBold(bold);
        label->setFont(f);
    }
    return label;
}

QLabel* greyLabel(const QString& text, QWidget* parent, int pixelSize)
{
    QLabel* l = plainLabel(text, parent, pixelSize);
    Theme::setColorRole(l, Theme::ColorRole::grey);
    return l;
}

QLabel* icon(uint code, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(code, size, color, parent->layoutDirection() == Qt::RightToLeft,
                                           parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A clickable text in link blue, underlined.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, int pixelSize, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, kLinkBlue);
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_onClick(); }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            m_onClick();
        else
            QLabel::keyPressEvent(e);
    }

private:
    std::function<void()> m_onClick;
};

QPushButton* variantButton(const QString& text, const char* variant, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout** out)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    *out = h;
    return w;
}

// The red warning over an expired point: the days left before it is deleted.
QWidget* expiryBanner(qint64 daysLeft, QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("expiredBanner"));
    banner->setAutoFillBackground(true);
    QPalette bp = banner->palette();
    bp.setColor(QPalette::Window, kExpiredRed);
    bp.setColor(QPalette::WindowText, Qt::white);
    banner->setPalette(bp);
    auto* h = new QHBoxLayout(banner);
    h->setContentsMargins(Spacing::lg, 10, Spacing::lg, 10);
    h->setSpacing(Spacing::sm);
    h->addWidget(icon(MaterialIcons::warning, 20, Qt::white, banner), 0, Qt::AlignTop);
    h->addWidget(plainLabel(AppLocalizations::current().pointExpiredWarning(daysLeft), banner), 1);
    return banner;
}

// When the point was placed and, when set, until when it is paid.
QWidget* datesRow(const Point& point, QWidget* parent)
{
    const AppLocalizations l10n = AppLocalizations::current();
    QHBoxLayout* row = nullptr;
    QWidget* dates = hbox(parent, 16, &row);
    auto dateColumn = [&](const QString& label, const QString& value) {
        auto* v = new QVBoxLayout;
        v->setSpacing(Spacing::xxs);
        v->addWidget(greyLabel(label, dates, FontSize::caption));
        v->addWidget(plainLabel(value, dates, FontSize::compact));
        row->addLayout(v);
    };
    dateColumn(l10n.pointCreatedAt(), formatPointDateTime(point.placedAt()));
    if (point.expiresAt())
        dateColumn(l10n.pointPaidUntil(), formatPointDateTime(*point.expiresAt()));
    row->addStretch(1);
    return dates;
}

QCoro::Task<bool> launchWithPlugin(QUrl url)
{
    auto launcher = PluginRegistry::instance().find<UrlLauncher>();
    if (!launcher)
        co_return false;
    co_return co_await launcher->launch(url);
}

QCoro::Task<> shareWithPlugin(QString text)
{
    if (auto sheet = PluginRegistry::instance().find<ShareSheet>())
        co_await sheet->share(text, QString());
    else
        QGuiApplication::clipboard()->setText(text);
}

}  // namespace

// ---- navigation

void PointDetailsScreen::openChat(const QString& reference, const QString& name)
{
    if (m_nav->isWide())
        m_nav->replaceWith(Pages::chat, chatRouteState(reference, name), reference, std::nullopt);
    else
        m_nav->go(QStringLiteral("/chats/") + encodeRouteValue(reference), name);
}

void PointDetailsScreen::showTag(const QString& tag)
{
    // The map page reads its initial search tag from an extra map under "tag".
    QVariantMap extra;
    extra.insert(QStringLiteral("tag"), tag);
    if (m_nav->isWide()) {
        RouteState state;
        state.location = state.path = QStringLiteral("/map");
        state.name = QStringLiteral("map");
        state.extra = extra;
        m_nav->replaceWith(Pages::map, state);
    } else {
        m_nav->go(QStringLiteral("/map"), extra);
    }
}

QCoro::Task<std::any> PointDetailsScreen::pushOver(QString pageId, RouteState state)
{
    if (isInRightPane(this))
        return m_nav->pushOnTop(std::move(pageId), std::move(state));
    return m_nav->push(state.location, std::move(state.extra));
}

void PointDetailsScreen::leave()
{
    if (isInRightPane(this)) {
        if (!m_nav->popPane())
            m_nav->clear();
    } else if (m_nav->canPop()) {
        m_nav->pop();
    } else {
        m_nav->go(QStringLiteral("/chats"));
    }
}

bool PointDetailsScreen::hasPageBelow() const
{
    QWidget* page = nullptr;
    BackStack* stack = BackStack::of(this, &page);
    return stack && page && stack->canGoBackFrom(page);
}

PointDetailsScreen::Dependencies PointDetailsScreen::standardDependencies(AppRouter& router)
{
    Dependencies d;
    d.router = &router;
    d.data.points = sl().get<PointDetailsRepository>();
    d.data.location = PluginRegistry::instance().find<LocationService>();
    if (sl().isRegistered<LocalDatabase>())
        d.data.store = sl().get<LocalDatabase>().get();
    d.data.serverOrigin = AppConfig::serverOrigin();
    if (sl().isRegistered<SocketDataSource>())
        d.socket = &sl().get<SocketDataSource>()->stream();
    d.scanner = PluginRegistry::instance().find<CodeScanner>();
    return d;
}

// ---- page

PointDetailsScreen::PointDetailsScreen(QString pointId, Dependencies deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("pointDetailsScreen"));
    m_nav = m_deps.navigator ? m_deps.navigator : standardNavigator(*m_deps.router, this);
    m_controller = new PointDetailsController(std::move(pointId), m_deps.data,
                                              m_deps.effects ? *m_deps.effects : standardEffects(), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar();
    column->addWidget(m_topBar);
    buildStates();
    m_mapStack = new PointMapStack(m_states, this);
    connect(m_mapStack, &PointMapStack::fullMapShown, this, [this](bool shown) { m_topBar->setVisible(!shown); });
    column->addWidget(m_mapStack, 1);

    connect(m_controller, &PointDetailsController::changed, this, &PointDetailsScreen::onChanged);
    onChanged();
    m_controller->start();
}

// Snack bars and dialogs over this page; addresses, copies and shares through the plug-ins.
PointDetailsController::Effects PointDetailsScreen::standardEffects()
{
    PointDetailsController::Effects effects;
    auto alive = guard(this);
    AppRouter* router = m_deps.router;
    effects.snackBar = [alive](SnackBar bar) {
        if (OverlayHost* host = alive ? OverlayHost::of(alive.get()) : nullptr)
            host->showSnackBar(std::move(bar));
    };
    effects.insufficientFunds = [alive, router] {
        if (alive && router)
            showInsufficientFundsDialog(alive.get(), *router);
    };
    effects.emailNotVerified = [alive] {
        if (alive)
            showEmailNotVerifiedDialog(alive.get());
    };
    effects.openUrl = &launchWithPlugin;
    effects.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    effects.share = &shareWithPlugin;
    return effects;
}

// The bar's buttons, shown by updateTopBar as the point and the viewer allow.
void PointDetailsScreen::buildTopBar()
{
    m_topBar = new PageTopBar(QString(), this);
    m_topBar->setAutoFillBackground(true);
    m_home = barButton(MaterialIcons::arrowBack, QStringLiteral("homeBack"));
    m_home->hide();
    connect(m_home, &QToolButton::clicked, this, [this] { m_nav->go(QStringLiteral("/chats")); });
    // The home arrow sits where the back arrow would.
    if (auto* row = qobject_cast<QHBoxLayout*>(m_topBar->layout()))
        row->insertWidget(1, m_home);
    m_scan = barButton(MaterialIcons::qrCodeScanner, QStringLiteral("scanButton"));
    m_edit = barButton(MaterialIcons::edit, QStringLiteral("editButton"));
    m_favorite = barButton(MaterialIcons::bookmarkBorder, QStringLiteral("favoriteButton"));
    m_favoriteBusy = new BusySpinner(20, m_topBar);
    m_favoriteBusy->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    m_report = barButton(MaterialIcons::flag, QStringLiteral("reportButton"));
    for (QWidget* w : {static_cast<QWidget*>(m_scan), static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_favorite),
                       static_cast<QWidget*>(m_favoriteBusy), static_cast<QWidget*>(m_report)}) {
        w->hide();
        m_topBar->addAction(w);
    }
    connect(m_edit, &QToolButton::clicked, this, [this] { detached(openEdit(), QStringLiteral("point edit")); });
    connect(m_scan, &QToolButton::clicked, this, [this] { detached(openScanner(), QStringLiteral("event scanner")); });
    connect(m_favorite, &QToolButton::clicked, this,
            [this] { detached(m_controller->toggleFavorite(), QStringLiteral("point favourite")); });
    connect(m_report, &QToolButton::clicked, this, [this] { detached(openReport(), QStringLiteral("point report")); });
}

// Loading, error (with retry) and the scrolled point, one at a time.
void PointDetailsScreen::buildStates()
{
    m_states = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_states);
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new BusySpinner(36, m_loadingPage), 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    m_states->addWidget(m_loadingPage);

    m_errorPage = new QWidget(m_states);
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    errorLayout->setContentsMargins(Spacing::xxxl, Spacing::lg, Spacing::xxxl, Spacing::lg);
    errorLayout->addStretch();
    errorLayout->addWidget(icon(MaterialIcons::errorOutline, 64, AppColors::grey, m_errorPage), 0, Qt::AlignHCenter);
    errorLayout->addSpacing(Spacing::lg);
    m_errorText = plainLabel(QString(), m_errorPage);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    errorLayout->addSpacing(Spacing::lg);
    m_retry = variantButton(QString(), "filled", m_errorPage);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    connect(m_retry, &QPushButton::clicked, this, [this] { detached(m_controller->loadPoint(), QStringLiteral("point retry")); });
    errorLayout->addWidget(m_retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_states->addWidget(m_errorPage);

    m_scroll = new QScrollArea(m_states);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_states->addWidget(m_scroll);
}

PointDetailsScreen::~PointDetailsScreen() = default;

QToolButton* PointDetailsScreen::barButton(uint iconCode, const QString& objectName)
{
    auto* b = new QToolButton(m_topBar);
    b->setObjectName(objectName);
    b->setProperty("iconCode", iconCode);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QString PointDetailsScreen::mode() const
{
    if (m_controller->loading())
        return QStringLiteral("loading");
    if (m_controller->error() || !m_controller->point())
        return QStringLiteral("error");
    return QStringLiteral("point");
}

void PointDetailsScreen::onChanged()
{
    const QString now = mode();
    if (now == QLatin1String("loading") && !m_controller->point()) {
        m_states->setCurrentWidget(m_loadingPage);
    } else if (now == QLatin1String("error")) {
        const AppLocalizations l10n = AppLocalizations::current();
        m_errorText->setText(m_controller->error().value_or(l10n.unknownState()));
        m_retry->setText(l10n.retry());
        m_states->setCurrentWidget(m_errorPage);
    } else if (m_controller->point()) {
        // A reload keeps the page; the content is rebuilt only when what it shows changed.
        if (!m_shownPoint || !(*m_shownPoint == *m_controller->point()) ||
            m_shownOwner != m_controller->isOwner())
            buildContent();
        m_states->setCurrentWidget(m_scroll);
    }
    updateTopBar();
    updateDynamic();
}

void PointDetailsScreen::updateTopBar()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const std::optional<Point>& point = m_controller->point();
    const bool showPoint = point && !m_controller->error();
    QPalette pal = palette();
    if (showPoint) {
        const QColor bg = pointColor(point->color());
        pal.setColor(QPalette::Window, bg);
        pal.setColor(QPalette::WindowText, contrastColor(bg));
        pal.setColor(QPalette::ButtonText, contrastColor(bg));
    }
    m_topBar->setPalette(pal);
    // Under the application's style sheet a label does not inherit its parent's palette: the
    // title is given the bar's text colour itself, as the icons are.
    if (auto* title = m_topBar->findChild<QLabel*>(QStringLiteral("pageTopBarTitle"))) {
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, pal.color(QPalette::WindowText));
        title->setPalette(titlePalette);
    }
    m_topBar->setTitle(showPoint ? point->name() : l10n.pointDetailsTitle());

    const PointControls c = showPoint ? m_controller->controls() : PointControls{};
    const QColor fg = pal.color(QPalette::WindowText);
    const bool busy = m_controller->favoriteBusy();
    const bool fav = m_controller->favorite();
    m_scan->setVisible(c.scan);
    m_scan->setToolTip(l10n.eventScanTitle());
    m_edit->setVisible(c.edit);
    m_edit->setToolTip(l10n.editPoint());
    m_favorite->setVisible(c.favorite && !busy);
    m_favoriteBusy->setVisible(c.favorite && busy);
    m_favoriteBusy->setColor(fg);
    m_favorite->setProperty("iconCode", fav ? MaterialIcons::bookmark : MaterialIcons::bookmarkBorder);
    m_favorite->setToolTip(fav ? l10n.removeFromFavorites() : l10n.addToFavorites());
    m_report->setVisible(c.report);
    m_report->setToolTip(l10n.reportPoint());
    const QColor primary = palette().color(QPalette::Highlight);
    for (QToolButton* b : {m_home, m_scan, m_edit, m_favorite, m_report}) {
        const uint code = b->property("iconCode").toUInt();
        // The favourite mark takes the theme's primary colour; on a bar of that same hue the
        // bar's own text colour keeps it visible.
        QColor color = fg;
        if (b == m_favorite && fav && showPoint && qAbs(primary.hslHue() - pal.color(QPalette::Window).hslHue()) > 30)
            color = primary;
        b->setIcon(MaterialIcons::icon(code, 24, color, layoutDirection() == Qt::RightToLeft));
        b->setAccessibleName(b->toolTip());
    }
    m_home->setToolTip(m_topBar->backButton()->toolTip());
    updateHomeButton();
}

void PointDetailsScreen::updateHomeButton()
{
    // Narrow windows only: the back arrow pops; with nothing below, this one goes to the chats.
    const bool narrow = !m_nav->isWide();
    m_home->setVisible(narrow && !hasPageBelow());
}

void PointDetailsScreen::updateDynamic()
{
    if (!m_content)
        return;
    if (m_events)
        m_events->setEvents(m_controller->events(), m_controller->eventsLoading(), m_controller->isOwner());
    const AppLocalizations l10n = AppLocalizations::current();
    const qint64 count = m_controller->favoritesCount();
    if (m_favoritesRow) {
        m_favoritesRow->setVisible(count > 0);
        m_favoritesLine->setText(l10n.favoritesCount(count));
    }
    if (m_checkin) {
        const bool busy = m_controller->checkingIn();
        m_checkin->setEnabled(!busy);
        m_checkin->setText(busy ? QString() : l10n.checkinAtPoint());
        m_checkinBusy->setVisible(busy);
        m_checkinBusy->move((m_checkin->width() - m_checkinBusy->width()) / 2,
                            (m_checkin->height() - m_checkinBusy->height()) / 2);
    }
}

void PointDetailsScreen::buildContent()
{
    const Point point = *m_controller->point();
    m_shownPoint = point;
    m_shownOwner = m_controller->isOwner();

    m_events = nullptr;
    QWidget* old = m_scroll->takeWidget();
    if (old)
        old->deleteLater();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("pointDetailsContent"));
    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* preview = new PointMapPreview(point, m_content);
    connect(preview, &PointMapPreview::expandRequested, this, [this] {
        if (m_controller->point())
            m_mapStack->openFullMap(*m_controller->point());
    });
    page->addWidget(preview);
    if (point.status() == QLatin1String("expired") && point.daysUntilDeletion())
        page->addWidget(expiryBanner(*point.daysUntilDeletion(), m_content));

    auto* body = new QWidget(m_content);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::xxl);
    col->setSpacing(Spacing::md);
    col->addWidget(buildHeader(point, body));
    col->addWidget(buildStats(point, body));
    if (point.chatId() > 0)
        col->addWidget(buildChatRow(point, body));
    addInfoRows(point, col, body);
    col->addWidget(buildActions(point, body));
    col->addWidget(datesRow(point, body));

    col->addWidget(faintDivider(body));

    m_eventsHost = new QVBoxLayout;
    m_eventsHost->setSpacing(Spacing::sm);
    m_eventsHost->addWidget(buildEvents(body));
    col->addLayout(m_eventsHost);

    m_renew = nullptr;
    if (m_shownOwner) {
        m_renew = variantButton(AppLocalizations::current().pointRenewCost(pointRenewalPrice(point)), "filled", body);
        m_renew->setObjectName(QStringLiteral("renewButton"));
        connect(m_renew, &QPushButton::clicked, this, [this] { detached(openRenew(), QStringLiteral("point renew")); });
        col->addWidget(m_renew);
    }
    col->addStretch(1);
    page->addWidget(body, 1);
    m_scroll->setWidget(m_content);
}

// Emoji, name and the username (a click copies the point's link).
QWidget* PointDetailsScreen::buildHeader(const Point& point, QWidget* parent)
{
    QHBoxLayout* headerRow = nullptr;
    QWidget* header = hbox(parent, 12, &headerRow);
    QLabel* emoji = plainLabel(point.emoji(), header, 40);
    emoji->setWordWrap(false);
    headerRow->addWidget(emoji, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(Spacing::xxs);
    QLabel* name = plainLabel(point.name(), header, FontSize::headline, true);
    name->setObjectName(QStringLiteral("pointName"));
    alignWithInterface(name);
    names->addWidget(name);
    if (point.username() && !point.username()->isEmpty()) {
        auto* username = new LinkLabel(QStringLiteral("@") + *point.username(), 14, [this] { m_controller->copyLink(); },
                                       header);
        username->setObjectName(QStringLiteral("pointUsername"));
        username->setToolTip(AppLocalizations::current().share());
        names->addWidget(username);
    }
    headerRow->addLayout(names, 1);
    return header;
}

// Rating and check-ins, then the favourites count (kept current by updateDynamic).
QWidget* PointDetailsScreen::buildStats(const Point& point, QWidget* parent)
{
    QHBoxLayout* statsRow = nullptr;
    QWidget* stats = hbox(parent, 4, &statsRow);
    statsRow->addWidget(icon(MaterialIcons::star, 18, kAmber, stats));
    QLabel* statsText = plainLabel(formatRating(point.rating()) + QStringLiteral(" · ") +
                                       QString::number(point.checkinCount()) + QStringLiteral(" check-ins"),
                                   stats);
    statsText->setObjectName(QStringLiteral("pointStats"));
    statsText->setWordWrap(false);
    statsRow->addWidget(statsText);
    statsRow->addSpacing(Spacing::md);
    QHBoxLayout* favRow = nullptr;
    m_favoritesRow = hbox(stats, 4, &favRow);
    QColor favColor = palette().color(QPalette::Highlight);
    favColor.setAlphaF(0.8);
    favRow->addWidget(icon(MaterialIcons::bookmark, 15, favColor, m_favoritesRow));
    m_favoritesLine = plainLabel(QString(), m_favoritesRow);
    m_favoritesLine->setObjectName(QStringLiteral("favoritesCount"));
    favRow->addWidget(m_favoritesLine, 1);
    statsRow->addWidget(m_favoritesRow, 1);
    return stats;
}

// The point's chat: its flag and a link that opens it.
QWidget* PointDetailsScreen::buildChatRow(const Point& point, QWidget* parent)
{
    QHBoxLayout* chatRow = nullptr;
    QWidget* chat = hbox(parent, 8, &chatRow);
    chat->setObjectName(QStringLiteral("pointChatRow"));
    ChatAvatarSpec spec{point.chatColor().value_or(QString(ChatColors::defaultText)),
                        point.chatIcon().value_or(QStringLiteral("chat")), false};
    chatRow->addWidget(new ChatFlagAvatar(spec.color, spec.icon, 24, false, chat));
    const QString reference = pointChatReference(point);
    const QString chatName = point.chatName().value_or(QString());
    auto* link = new LinkLabel(chatName.isEmpty() ? reference : chatName, 14,
                               [this, reference, chatName] { openChat(reference, chatName); }, chat);
    link->setObjectName(QStringLiteral("pointChatLink"));
    chatRow->addWidget(link, 1);
    chatRow->addWidget(icon(MaterialIcons::chevronRight, 16, kLinkBlue, chat));
    return chat;
}

// Tags, description, hours, phone, website and contacts: each only when the point has it.
void PointDetailsScreen::addInfoRows(const Point& point, QVBoxLayout* col, QWidget* body)
{
    if (!point.tags().isEmpty())
        col->addWidget(new TagChips(point.tags(), [this](const QString& tag) { showTag(tag); }, body));
    if (!point.description().isEmpty()) {
        QLabel* description = plainLabel(point.description(), body);
        description->setObjectName(QStringLiteral("pointDescription"));
        alignWithInterface(description);
        description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(description);
    }
    if (point.workingHours() && !point.workingHours()->isEmpty())
        col->addWidget(makeInfoRow(MaterialIcons::accessTime, AppLocalizations::current().workingHoursLabel(), *point.workingHours(), body));
    auto linkButton = [&](uint code, const QString& text, const char* objectName, auto action) {
        QPushButton* b = variantButton(text, "outlined", body);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setIcon(MaterialIcons::icon(code, 18, palette().color(QPalette::Highlight)));
        b->setToolTip(text);
        connect(b, &QPushButton::clicked, this, action);
        col->addWidget(b);
    };
    if (point.phone() && !point.phone()->isEmpty())
        linkButton(MaterialIcons::phone, *point.phone(), "phoneButton",
                   [this] { detached(m_controller->openPhone(), QStringLiteral("point phone")); });
    if (point.website() && !point.website()->isEmpty())
        linkButton(MaterialIcons::language, *point.website(), "websiteButton",
                   [this] { detached(m_controller->openWebsite(), QStringLiteral("point website")); });
    for (const PointContact& contact : point.contacts())
        col->addWidget(makeContactRow(contact, body));
}

// Route, check-in and (with a username) share, in one row of equal buttons.
QWidget* PointDetailsScreen::buildActions(const Point& point, QWidget* parent)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* actions = new EqualButtonRow(parent);
    QPushButton* route = variantButton(l10n.buildRoute(), "outlined", actions);
    route->setObjectName(QStringLiteral("routeButton"));
    connect(route, &QPushButton::clicked, this,
            [this] { detached(m_controller->buildRoute(), QStringLiteral("point route")); });
    actions->addButton(route);
    m_checkin = variantButton(l10n.checkinAtPoint(), "filled", actions);
    m_checkin->setObjectName(QStringLiteral("checkinButton"));
    m_checkinBusy = new BusySpinner(16, m_checkin);
    m_checkinBusy->hide();
    connect(m_checkin, &QPushButton::clicked, this,
            [this] { detached(m_controller->checkin(), QStringLiteral("point check-in")); });
    actions->addButton(m_checkin);
    if (point.username() && !point.username()->isEmpty()) {
        QPushButton* share = variantButton(l10n.share(), "outlined", actions);
        share->setObjectName(QStringLiteral("shareButton"));
        connect(share, &QPushButton::clicked, this,
                [this] { detached(m_controller->share(), QStringLiteral("point share")); });
        actions->addButton(share);
    }
    return actions;
}

EventsSection* PointDetailsScreen::buildEvents(QWidget* parent)
{
    EventsSection::Actions eventActions;
    eventActions.create = [this] { detached(openCreateEvent(), QStringLiteral("event create")); };
    eventActions.showQr = [this](const Event& e) { detached(openQrSheet(e), QStringLiteral("event QR")); };
    eventActions.joinChat = [this] { detached(m_controller->joinChat(), QStringLiteral("event join chat")); };
    eventActions.remove = [this](const Event& e) { detached(confirmDeleteEvent(e), QStringLiteral("event delete")); };
    m_events = new EventsSection(std::move(eventActions), parent);
    return m_events;
}

void PointDetailsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        if (m_controller->point() && !m_controller->error())
            buildContent();
        onChanged();
    }
    // The theme changed: the bar's colours follow once the new palette and style sheet are both in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, &PointDetailsScreen::updateTopBar, Qt::QueuedConnection);
}

void PointDetailsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateHomeButton();
}

void PointDetailsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stack has placed the page by the next turn.
    QMetaObject::invokeMethod(this, &PointDetailsScreen::updateHomeButton, Qt::QueuedConnection);
}

// ---- dialogs

QCoro::Task<> PointDetailsScreen::openReport()
{
    auto alive = guard(this);
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_controller->point())
        co_return;
    const std::any result = co_await host->showDialog(new PointReportDialog);
    const QString* code = std::any_cast<QString>(&result);
    if (!alive || !code || code->isEmpty())
        co_return;
    co_await m_controller->report(*code);
}

QCoro::Task<> PointDetailsScreen::openRenew()
{
    auto alive = guard(this);
    OverlayHost* host = OverlayHost::of(this);
    if (!host || !m_controller->point())
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(
        l10n.pointRenew(), l10n.pointPaidUntil() + QStringLiteral(": ") +
                               formatPointDateTime(m_controller->renewalPaidUntil()) + QStringLiteral("\n\n") +
                               l10n.pointRenewCost(m_controller->renewalPrice()));
    dialog->setObjectName(QStringLiteral("renewDialog"));
    dialog->addAction(l10n.cancel(), false, [dialog] { OverlayHost::close(dialog, false); });
    QPushButton* confirm = dialog->addAction(l10n.pointRenew(), true, [dialog] { OverlayHost::close(dialog, true); });
    confirm->setObjectName(QStringLiteral("confirmRenew"));
    Theme::setVariant(confirm, Theme::ButtonVariant::filled);
    confirm->setDefault(true);
    const std::any result = co_await host->showDialog(dialog);
    const bool* yes = std::any_cast<bool>(&result);
    if (!alive || !yes || !*yes)
        co_return;
    co_await m_controller->renew();
}

QCoro::Task<> PointDetailsScreen::openEdit()
{
    auto alive = guard(this);
    if (!m_controller->point())
        co_return;
    const Point point = *m_controller->point();
    const QString id = QString::number(point.id());
    RouteState state;
    state.location = state.path = QStringLiteral("/point/") + id + QStringLiteral("/edit");
    state.name = QStringLiteral("point-edit");
    state.fullPattern = QStringLiteral("/point/:pointId/edit");
    state.pathParameters.insert(QStringLiteral("pointId"), id);
    state.extra = point;
    const std::any result = co_await pushOver(Pages::pointEdit, std::move(state));
    if (!alive)
        co_return;
    if (const Point* changed = std::any_cast<Point>(&result)) {
        m_controller->showEditedPoint(*changed);
    } else if (const QString* text = std::any_cast<QString>(&result); text && *text == QLatin1String("deleted")) {
        // Out of the store (and so off the open maps and their cached areas) before leaving.
        if (LocalDatabase* store = m_deps.data.store) {
            auto removal = store->deletePointById(m_controller->point()->id());
            co_await std::move(removal);
            if (!alive)
                co_return;
        }
        leave();
    }
}

QCoro::Task<> PointDetailsScreen::openCreateEvent()
{
    auto alive = guard(this);
    if (!m_controller->point())
        co_return;
    const Point point = *m_controller->point();
    const QString id = QString::number(point.id());
    RouteState state;
    state.location = state.path = QStringLiteral("/point/") + id + QStringLiteral("/events/create");
    state.name = QStringLiteral("event-create");
    state.fullPattern = QStringLiteral("/point/:pointId/events/create");
    state.pathParameters.insert(QStringLiteral("pointId"), id);
    state.extra = EventCreateArgs{point.id(), point.name()};
    const std::any result = co_await pushOver(Pages::eventCreate, std::move(state));
    if (alive && std::any_cast<Event>(&result))
        co_await m_controller->loadEvents();
}

QCoro::Task<> PointDetailsScreen::openQrSheet(Event event)
{
    auto alive = guard(this);
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    auto fetch = [points = m_controller->points()](QString eventId) { return points->eventQrToken(std::move(eventId)); };
    const std::any result = co_await host->showBottomSheet(new QrSheet(event.id(), fetch, m_deps.socket));
    if (const qint64* reward = std::any_cast<qint64>(&result); reward && alive)
        m_controller->participationConfirmed(*reward);
}

QCoro::Task<> PointDetailsScreen::confirmDeleteEvent(Event event)
{
    auto alive = guard(this);
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(event.title(), l10n.eventDeleteConfirm());
    dialog->setObjectName(QStringLiteral("deleteEventDialog"));
    dialog->addAction(l10n.cancel(), false, [dialog] { OverlayHost::close(dialog, false); });
    // The event's own wording: the point is not what is deleted.
    QPushButton* remove = dialog->addAction(l10n.delete_(), true, [dialog] { OverlayHost::close(dialog, true); });
    remove->setObjectName(QStringLiteral("confirmDeleteEvent"));
    Theme::setVariant(remove, Theme::ButtonVariant::filled);
    Theme::setVariant(remove, Theme::ButtonVariant::destructive);
    const std::any result = co_await host->showDialog(dialog);
    const bool* yes = std::any_cast<bool>(&result);
    if (alive && yes && *yes)
        co_await m_controller->deleteEvent(event.id());
}

QCoro::Task<> PointDetailsScreen::openScanner()
{
    auto alive = guard(this);
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        co_return;
    const std::any result =
        co_await host->showDialog(new QrScannerPage(AppLocalizations::current().eventScanTitle(), m_deps.scanner));
    const QString* token = std::any_cast<QString>(&result);
    if (alive && token && !token->isEmpty())
        co_await m_controller->redeemCode(*token);
}

}  // namespace zelmo
