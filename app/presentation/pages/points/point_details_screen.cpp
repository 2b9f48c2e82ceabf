#include "presentation/pages/points/point_details_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/config/app_config.h"
#include "core/di/service_locator.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/platform/code_scanner.h"
#include "core/platform/location_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "domain/repositories/point_details_repository.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/points/point_details_parts.h"
#include "presentation/pages/points/point_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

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

}  // namespace zelmo
