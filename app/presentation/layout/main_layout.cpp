/*
 * Frames a tab page with the verification banner, the navigation bar and, on wide windows, the
 * right pane. The page, the banner and the floating button live as long as the layout, while
 * rebuild() replaces the frame and bar around them when the width class changes. Resize and show
 * events decide when that happens. The right pane belongs to the navigator's panel controller and
 * moves between layouts, so it must be lifted out before a frame holding it is deleted.
 * Notification states only update the count on the current bar.
 */
#include "presentation/layout/main_layout.h"

#include "core/layout/breakpoints.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "core/theme/material_icons.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/layout/navigation_bar.h"
#include "presentation/layout/width_carrier.h"
#include "presentation/widgets/divider.h"
#include "presentation/widgets/email_verification_banner.h"
#include "presentation/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The order here fixes the tab indexes. Narrow is chats 0, map 1, notifications 2, profile 3; wide
// leaves out the map, so notifications become 1 and profile 2. A change has to be matched in
// wideIndexFor().
std::vector<NavDestination> destinations(const AppLocalizations& l10n, bool wide)
{
    std::vector<NavDestination> list;
    namespace I = MaterialIcons;
    list.push_back({l10n.navChats(), I::chatBubbleOutline, I::chatBubble, QStringLiteral("chats"), false});
    if (!wide)
        list.push_back({l10n.navMap(), I::map, I::map, QStringLiteral("map"), false});
    list.push_back(
        {l10n.navNotifications(), I::notificationsNone, I::notifications, QStringLiteral("notifications"), true});
    list.push_back({l10n.navProfile(), I::personOutline, I::person, QStringLiteral("profile"), false});
    return list;
}

// Where a tab of the bar leads.
Destination tabDestination(const QString& routeName)
{
    if (routeName == QLatin1String("map"))
        return routes::map();
    if (routeName == QLatin1String("notifications"))
        return routes::notifications();
    if (routeName == QLatin1String("profile"))
        return routes::profile();
    // Also the answer for a name that is not listed above.
    return routes::chats();
}

}  // namespace

// The layout takes the page and the floating button as children. The page must not be null; the
// button, the notifications and the parent may be.
MainLayout::MainLayout(QWidget* child, int currentIndex, QWidget* floatingActionButton,
                       std::shared_ptr<AppNavigator> navigator, std::shared_ptr<NotificationBloc> notifications,
                       QWidget* parent)
    : QWidget(parent), m_navigator(std::move(navigator)), m_notifications(std::move(notifications)), m_child(child),
      m_currentIndex(currentIndex), m_fab(floatingActionButton)
{
    setObjectName(QStringLiteral("mainLayout"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_banner = new EmailVerificationBanner(m_navigator, this);
    m_child->setParent(this);
    if (m_fab)
        m_fab->setParent(this);
    if (m_notifications)
        m_subscription = m_notifications->listen([this](const NotificationState&) { showUnreadCount(); });
    rebuild(isWideWindow(parent ? parent : this));
}

// Null while the layout is narrow.
RightPane* MainLayout::rightPane() const
{
    return m_pane;
}

// The release has to happen here, because the QWidget destructor that runs next deletes all
// children, the pane included. The ancestor test leaves alone a pane that another layout has
// already taken.
MainLayout::~MainLayout()
{
    // The pane outlives a tab switch: the next layout takes it over.
    if (m_pane && m_pane->parent() && isAncestorOf(m_pane))
        m_navigator->rightPanel()->releasePane(m_pane);
}

// The returned builder wraps each page in a layout of its own and takes the tab index and the
// floating button from the route's path. The notifications getter is called per layout, not once
// up front, and may be empty.
PageRegistry::ShellBuilder MainLayout::shellBuilder(std::shared_ptr<AppNavigator> navigator,
                                                    std::function<std::shared_ptr<NotificationBloc>()> notifications)
{
    return [navigator, notifications](QWidget* page, const RouteState& state, QWidget* parent) -> QWidget* {
        QWidget* fab = nullptr;
        if (shellShowsCreateButton(state.path))
            fab = makeCreateFloatingButton(navigator);
        return new MainLayout(page, shellTabIndex(state.path), fab, navigator,
                              notifications ? notifications() : nullptr, parent);
    };
}

// Translates a narrow index to the wide bar: 2 becomes 1 and 3 becomes 2. The map, 1, has no wide
// tab and falls back to chats, 0.
int MainLayout::wideIndexFor(int currentIndex)
{
    switch (currentIndex) {
    case 2: return 1;
    case 3: return 2;
    default: return 0;
    }
}

void MainLayout::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = isWideWindow(this);
    if (wide != m_wide)
        rebuild(wide);
    // The floating button is in no layout, so it has to be moved by hand at every resize, also
    // when the width class stays the same.
    placeFloatingButton();
}

void MainLayout::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A layout pushed above this one took the pane; shown again, this one takes it back.
    const bool wide = isWideWindow(this);
    if (wide != m_wide || (wide && (!m_pane || !isAncestorOf(m_pane))))
        rebuild(wide);
}

void MainLayout::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Labels only: every widget gets this event from one list, so none may be deleted here.
    if (event->type() == QEvent::LanguageChange && m_bar) {
        // The list is made for the current width class, so its labels match the bar's entries in
        // number and order.
        std::vector<QString> labels;
        for (const NavDestination& d : destinations(AppLocalizations::current(), m_wide))
            labels.push_back(d.label);
        m_bar->setLabels(labels);
    }
}

// Replaces the frame for the given width class. The old frame is deleted at once, not later, so
// this must not be called from an event handler of a widget inside it.
void MainLayout::rebuild(bool wide)
{
    // On the first call no frame exists yet, so m_wide says nothing about an earlier state.
    const bool wasWide = m_built && m_wide;
    m_built = true;
    m_wide = wide;
    // Keep what survives the switch out of the frame that goes.
    m_child->setParent(this);
    m_banner->setParent(this);
    // Going from wide to narrow, the pane's contents are carried to the window first, since
    // discardPane() gives up the pane they are read from.
    if (wasWide && !wide) {
        WidthCarrier::carryPaneToWindow(m_navigator, m_navigator->rightPanel()->pane(), this);
        m_navigator->rightPanel()->discardPane();
        m_pane = nullptr;
    }
    if (m_pane && !wide)
        m_pane = nullptr;
    if (m_frame) {
        // Reached when a wide layout is rebuilt as wide, for instance to take the pane back; still
        // inside the frame, the pane would be deleted with it.
        if (m_pane)
            m_pane->setParent(this);
        delete m_frame;
        m_frame = nullptr;
        m_bar = nullptr;
    }

    const AppLocalizations l10n = AppLocalizations::current();
    m_frame = new QWidget(this);
    m_frame->setObjectName(wide ? QStringLiteral("wideLayout") : QStringLiteral("narrowLayout"));
    // m_currentIndex keeps the narrow numbering throughout and is translated only for the wide
    // bar.
    m_bar = new NavigationBar(destinations(l10n, wide), wide ? wideIndexFor(m_currentIndex) : m_currentIndex);
    // The route comes from the bar's own entry, so a chosen index needs no translation: 1 is the
    // map on a narrow bar and notifications on a wide one.
    connect(m_bar, &NavigationBar::destinationChosen, this,
            [this](int index) { m_navigator->goTo(tabDestination(m_bar->destination(index).routeName)); });

    if (wide)
        buildWideFrame();
    else
        buildNarrowFrame();
    // Snack bars show over the content (the right pane when wide), never over the navigation.
    OverlayHost::setSnackBarArea(m_child, !wide);
    if (m_pane)
        OverlayHost::setSnackBarArea(m_pane);
    // Changing a widget's parent hides it, so the page has to be shown again.
    m_child->show();
    layout()->addWidget(m_frame);
    m_frame->show();
    if (m_fab) {
        m_fab->setVisible(!wide);
        // The new frame was created after the button and would otherwise cover it.
        m_fab->raise();
    }
    showUnreadCount();
    placeFloatingButton();
}

// The list column (banner, tab page, navigation) beside the right pane.
void MainLayout::buildWideFrame()
{
    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* listPane = new QWidget(m_frame);
    listPane->setObjectName(QStringLiteral("listPane"));
    listPane->setFixedWidth(400);
    auto* column = new QVBoxLayout(listPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Adding the banner and the page to this column makes them children of the list pane, which is
    // why rebuild() takes them out before it deletes the frame.
    column->addWidget(m_banner);
    column->addWidget(m_child, 1);
    column->addWidget(m_bar);
    auto* divider = new Divider(Qt::Vertical, m_frame);
    divider->setObjectName(QStringLiteral("paneDivider"));
    m_pane = m_navigator->rightPanel()->acquirePane(m_frame);
    // The frame is at least 800 pixels wide here: what its list and pane need must not hold the
    // window above the narrow layout's width when it is narrowed.
    QSizePolicy framePolicy = m_frame->sizePolicy();
    // With Ignored, the outer layout no longer counts the frame's width needs. The window can
    // shrink, and resizeEvent() then sees the narrow width and rebuilds.
    framePolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    m_frame->setSizePolicy(framePolicy);
    row->addWidget(listPane);
    row->addWidget(divider);
    row->addWidget(m_pane, 1);
}

// Banner, tab page and navigation in one column.
void MainLayout::buildNarrowFrame()
{
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_banner);
    column->addWidget(m_child, 1);
    column->addWidget(m_bar);
}

void MainLayout::placeFloatingButton()
{
    if (!m_fab || m_wide || !m_bar)
        return;
    m_fab->adjustSize();
    // A bar that is not visible yet may not have been laid out, so its size hint stands in for the
    // height. With a 400 by 800 layout, a bar of 60 and a button of 56, the button lands at x 328
    // and y 668.
    const int barHeight = m_bar->isVisible() ? m_bar->height() : m_bar->sizeHint().height();
    m_fab->move(width() - m_fab->width() - 16, height() - barHeight - m_fab->height() - 16);
    m_fab->raise();
}

void MainLayout::showUnreadCount()
{
    // The subscription starts before the first rebuild, so a state may arrive with no bar there;
    // rebuild() calls this again for each new bar. Without notifications the count is 0.
    if (m_bar)
        m_bar->setUnreadCount(m_notifications ? NotificationBloc::unreadCountOf(m_notifications->state()) : 0);
}

}  // namespace zelmo
