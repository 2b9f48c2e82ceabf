/*
 * Keeps the page of one point in step with its controller. The constructor fills in the
 * dependencies left open, builds the bar and the body, and only then starts the controller. Its
 * change signal leads to onChanged, which picks the loading, error or content view and then
 * refreshes the bar and the parts that change without a rebuild. In the other direction, the
 * controller reaches snack bars, dialogs, addresses and the clipboard through a set of callbacks
 * that do not assume the page still exists. Changes of language, theme, size and visibility come
 * in as Qt events and reuse the same update methods.
 */
#include "presentation/pages/points/point_details_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/routes.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/points/events_section.h"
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
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// A free coroutine with parameters by value: the launcher and the address are kept in its frame
// until the answer comes. As a coroutine lambda it would lose its captures if the callback object
// were destroyed meanwhile. Without a launcher the answer is false.
QCoro::Task<bool> launchWith(std::shared_ptr<UrlLauncher> launcher, QUrl url)
{
    if (!launcher)
        co_return false;
    co_return co_await launcher->launch(url);
}

// Takes its arguments by value for the same reason as launchWith. Without a share sheet the text
// is put on the clipboard instead.
QCoro::Task<> shareWith(std::shared_ptr<ShareSheet> sheet, QString text)
{
    if (sheet)
        co_await sheet->share(text, QString());
    else
        QGuiApplication::clipboard()->setText(text);
}

}  // namespace

// The context is moved into m_context first, so m_nav is read from the member and not from the
// emptied parameter. This depends on m_context being declared before m_nav in the class.
PointDetailsScreen::PointDetailsScreen(PageContext context, Dependencies deps, QString pointId, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_nav(m_context.navigator)
{
    setObjectName(QStringLiteral("pointDetailsScreen"));
    // The events' statuses follow the page's clock.
    if (!m_deps.data.clock)
        m_deps.data.clock = m_context.clock;
    if (!m_deps.data.timers)
        m_deps.data.timers = m_context.timers();
    // The clock and timers must be filled in before this, as the controller receives m_deps.data
    // here. Effects passed in from outside replace the standard set as a whole; they are not
    // merged with it.
    m_controller = new PointDetailsController(std::move(pointId), m_deps.data,
                                              m_deps.effects ? *m_deps.effects : standardEffects(), this);
    // Bar and body come before the signal is connected, because onChanged writes to their widgets.
    // The direct call to onChanged shows the initial state, and start() is last so that no change
    // it reports is missed.
    buildTopBar();
    buildBody();
    connect(m_controller, &PointDetailsController::changed, this, &PointDetailsScreen::onChanged);
    onChanged();
    m_controller->start();
}

// Snack bars and dialogs over this page; addresses, copies and shares through the plug-ins.
PointDetailsController::Effects PointDetailsScreen::standardEffects()
{
    PointDetailsController::Effects effects;
    // The callbacks may be called after the page is gone, so they hold this guard and test it at
    // each call instead of capturing the page itself. The context is copied for the same reason.
    auto alive = guard(this);
    const PageContext context = m_context;
    effects.snackBar = [alive, context](SnackBar bar) {
        // No page or no overlay means there is nowhere to show the message, and it is dropped.
        if (OverlayHost* host = alive ? context.overlay(alive.get()) : nullptr)
            host->showSnackBar(std::move(bar));
    };
    effects.insufficientFunds = [alive, context, navigator = m_nav] {
        if (alive && navigator)
            showInsufficientFundsDialog(context.overlay(alive.get()), navigator);
    };
    effects.emailNotVerified = [alive, context] {
        if (alive)
            showEmailNotVerifiedDialog(context.overlay(alive.get()));
    };
    // These three need no page: the launcher and the sheet are captured as shared pointers, so
    // they work even after the page has closed.
    effects.openUrl = [launcher = m_deps.launcher](QUrl url) { return launchWith(launcher, std::move(url)); };
    effects.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    effects.share = [sheet = m_deps.share](QString text) { return shareWith(sheet, std::move(text)); };
    // Deleted by its owner elsewhere: the page says so and closes. The edit page's own deletion
    // may be heard before its answer: it says nothing then.
    effects.pointDeleted = [alive, context] {
        if (!alive || alive.get()->m_leaving)
            return;
        PointDetailsScreen* page = alive.get();
        // Set before anything else happens, so that a second notice of the same deletion stops at
        // the check above.
        page->m_leaving = true;
        if (!page->m_editing)
            if (OverlayHost* host = context.overlay(page))
                host->showSnackBar(SnackBar{AppLocalizations::current().pointDeletedElsewhere()});
        page->leaveDeletedPoint();
    };
    return effects;
}

// The bar's buttons, shown by updateTopBar as the point and the viewer allow.
void PointDetailsScreen::buildTopBar()
{
    PageTopBar* bar = topBar();
    bar->setAutoFillBackground(true);
    // Kept apart from the buttons below, since its visibility depends on the window and the pages
    // under this one, not on the point.
    m_home = barButton(MaterialIcons::arrowBack, QStringLiteral("homeBack"));
    m_home->hide();
    connect(m_home, &QToolButton::clicked, this, [this] { m_nav->goTo(routes::chats()); });
    // The home arrow sits where the back arrow would.
    if (auto* row = qobject_cast<QHBoxLayout*>(bar->layout()))
        row->insertWidget(1, m_home);
    m_scan = barButton(MaterialIcons::qrCodeScanner, QStringLiteral("scanButton"));
    m_edit = barButton(MaterialIcons::edit, QStringLiteral("editButton"));
    m_favorite = barButton(MaterialIcons::bookmarkBorder, QStringLiteral("favoriteButton"));
    // Stands in for the bookmark button while a change of the favourite is under way; updateTopBar
    // shows one or the other.
    m_favoriteBusy = new BusySpinner(20, bar);
    m_favoriteBusy->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    m_report = barButton(MaterialIcons::flag, QStringLiteral("reportButton"));
    // The casts give the braced list a single element type, as it mixes buttons and a spinner. All
    // start hidden, because nothing is known yet about what the viewer may do.
    for (QWidget* w : {static_cast<QWidget*>(m_scan), static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_favorite),
                       static_cast<QWidget*>(m_favoriteBusy), static_cast<QWidget*>(m_report)}) {
        w->hide();
        bar->addAction(w);
    }
    // A click handler cannot wait for a coroutine, so each action runs detached, with a text
    // naming the task.
    connect(m_edit, &QToolButton::clicked, this, [this] { detached(openEdit(), QStringLiteral("point edit")); });
    connect(m_scan, &QToolButton::clicked, this, [this] { detached(openScanner(), QStringLiteral("event scanner")); });
    connect(m_favorite, &QToolButton::clicked, this,
            [this] { detached(m_controller->toggleFavorite(), QStringLiteral("point favourite")); });
    connect(m_report, &QToolButton::clicked, this, [this] { detached(openReport(), QStringLiteral("point report")); });
}

PointDetailsScreen::~PointDetailsScreen() = default;

// Stores only the icon's code. The icon itself is drawn in updateTopBar, which knows the bar's
// text colour and draws it again when that changes.
QToolButton* PointDetailsScreen::barButton(uint iconCode, const QString& objectName)
{
    auto* b = new QToolButton(topBar());
    b->setObjectName(objectName);
    b->setProperty("iconCode", iconCode);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Loading is tested first, so a reload reports "loading" even with a point or an earlier error at
// hand. No point and no error, once loading is over, also counts as "error".
QString PointDetailsScreen::mode() const
{
    if (m_controller->loading())
        return QStringLiteral("loading");
    if (m_controller->error() || !m_controller->point())
        return QStringLiteral("error");
    return QStringLiteral("point");
}

QPushButton* PointDetailsScreen::retryButton() const
{
    return m_errorView->retryButton();
}

void PointDetailsScreen::onChanged()
{
    const QString now = mode();
    // Only the first load shows the loading view. During a reload the mode is "loading" too, but
    // the point at hand leads to the last branch and the content stays on screen.
    if (now == QLatin1String("loading") && !m_controller->point()) {
        showLoading();
    } else if (now == QLatin1String("error")) {
        // The general text covers the case where there is neither a point nor an error message.
        showFailure(m_controller->error().value_or(AppLocalizations::current().unknownState()));
    } else if (m_controller->point()) {
        // A reload keeps the page; the content is rebuilt only when what it shows changed.
        if (!m_shownPoint || !(*m_shownPoint == *m_controller->point()) || m_shownOwner != m_controller->isOwner())
            buildContent();
        showContent();
    }
    // Run in every state: an error also has to take the point's name, colour and buttons off the
    // bar.
    updateTopBar();
    updateDynamic();
}

void PointDetailsScreen::updateTopBar()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const std::optional<Point>& point = m_controller->point();
    const bool showPoint = point && !m_controller->error();
    // Starts from the page's own palette each time, so the colour of a point shown before does not
    // linger after an error.
    QPalette pal = palette();
    if (showPoint) {
        const QColor bg = pointColor(point->color());
        pal.setColor(QPalette::Window, bg);
        pal.setColor(QPalette::WindowText, contrastColor(bg));
        pal.setColor(QPalette::ButtonText, contrastColor(bg));
    }
    PageTopBar* bar = topBar();
    bar->setPalette(pal);
    // Under the application's style sheet a label does not inherit its parent's palette: the
    // title is given the bar's text colour itself, as the icons are.
    if (auto* title = bar->findChild<QLabel*>(QStringLiteral("pageTopBarTitle"))) {
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, pal.color(QPalette::WindowText));
        title->setPalette(titlePalette);
    }
    bar->setTitle(showPoint ? point->name() : l10n.pointDetailsTitle());

    const PointControls c = showPoint ? m_controller->controls() : PointControls{};
    const QColor fg = pal.color(QPalette::WindowText);
    const bool busy = m_controller->favoriteBusy();
    const bool fav = m_controller->favorite();
    m_scan->setVisible(c.scan);
    m_scan->setToolTip(l10n.eventScanTitle());
    m_edit->setVisible(c.edit);
    m_edit->setToolTip(l10n.editPoint());
    // The two conditions differ only in busy, so the button and the spinner are never shown
    // together.
    m_favorite->setVisible(c.favorite && !busy);
    m_favoriteBusy->setVisible(c.favorite && busy);
    m_favoriteBusy->setColor(fg);
    // The icon's code and the tooltip must be set before the loop below, which reads both to draw
    // the icon and name the button.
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
        // Hues are degrees on the colour circle. With a primary hue of 210, a bar of hue 200 is
        // only 10 away and the mark keeps the text colour; a bar of hue 100 is 110 away and the
        // mark turns primary.
        if (b == m_favorite && fav && showPoint && qAbs(primary.hslHue() - pal.color(QPalette::Window).hslHue()) > 30)
            color = primary;
        b->setIcon(MaterialIcons::icon(code, 24, color, layoutDirection() == Qt::RightToLeft));
        b->setAccessibleName(b->toolTip());
    }
    m_home->setToolTip(bar->backButton()->toolTip());
    updateHomeButton();
}

// Depends on the window's width and on the page stack, neither of which the controller reports, so
// the resize and show events call it as well as updateTopBar.
void PointDetailsScreen::updateHomeButton()
{
    // Narrow windows only: the back arrow pops; with nothing below, this one goes to the chats.
    const bool narrow = !m_nav->isWide();
    m_home->setVisible(narrow && !hasPageBelow());
}

// Updates in place what can change while the point itself stays equal: events, the favourites
// count and a running check-in. Each part is optional in the content, hence the null checks.
void PointDetailsScreen::updateDynamic()
{
    if (!m_content)
        return;
    if (m_events)
        m_events->setEvents(m_controller->events(), m_controller->eventsLoading(), m_controller->isOwner());
    const AppLocalizations l10n = AppLocalizations::current();
    const qint64 count = m_controller->favoritesCount();
    if (m_favoritesRow) {
        // With a count of 0 the whole row is hidden instead of showing a zero.
        m_favoritesRow->setVisible(count > 0);
        m_favoritesLine->setText(l10n.favoritesCount(count));
    }
    if (m_checkin) {
        const bool busy = m_controller->checkingIn();
        // Disabled while a check-in runs, so a second click cannot start another. The text is
        // emptied to make room for the spinner on the button.
        m_checkin->setEnabled(!busy);
        m_checkin->setText(busy ? QString() : l10n.checkinAtPoint());
        m_checkinBusy->setVisible(busy);
        // Centred by hand from the two sizes: a 20-pixel spinner on a button of 300 by 40 goes to
        // 140, 10.
        m_checkinBusy->move((m_checkin->width() - m_checkinBusy->width()) / 2,
                            (m_checkin->height() - m_checkinBusy->height()) / 2);
    }
}

void PointDetailsScreen::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        // The texts and the direction are fixed when the content is built, and the point has not
        // changed, so onChanged alone would find nothing to rebuild. The rebuild is therefore
        // forced here first.
        if (m_controller->point() && !m_controller->error())
            buildContent();
        onChanged();
    }
    // The theme changed: the bar's colours follow once the new palette and style sheet are both in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::StyleChange)
        QMetaObject::invokeMethod(this, &PointDetailsScreen::updateTopBar, Qt::QueuedConnection);
}

// A resize can take the window across the line between narrow and wide, which decides whether the
// home arrow is needed.
void PointDetailsScreen::resizeEvent(QResizeEvent* event)
{
    LoadStatePage::resizeEvent(event);
    updateHomeButton();
}

// Showing a page need not involve a resize, so the home arrow is checked here too.
void PointDetailsScreen::showEvent(QShowEvent* event)
{
    LoadStatePage::showEvent(event);
    // The stack has placed the page by the next turn.
    QMetaObject::invokeMethod(this, &PointDetailsScreen::updateHomeButton, Qt::QueuedConnection);
}

}  // namespace zelmo
