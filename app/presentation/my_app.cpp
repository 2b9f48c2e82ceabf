/*
 * Builds the application's root widget and connects sign-in, navigation, links and page creation
 * to it. Sign-in states flow from the bloc into m_gate, which the page stack is given, and then
 * into the sign-in actions. The registry m_pages maps page ids to builders and serves both the
 * page stack and the right pane, so one registration covers both places. Keys and the mouse's Back
 * button end in goBack, launch links and later ones in followDeepLink. The constructor's order
 * matters: navigator, sign-in, links and page builders come before the page stack that works with
 * them.
 */
#include "presentation/my_app.h"

#include "core/analytics/analytics_service.h"
#include "core/di/service_locator.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/page_stack.h"
#include "core/navigation/route_arguments.h"
#include "core/platform/app_links.h"
#include "core/platform/location_service.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_follower.h"
#include "core/async/detached.h"
#include "core/utils/emoji_font_loader.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/app/deep_link_handler.h"
#include "presentation/di/app_services.h"
#include "presentation/di/injection_container.h"
#include "presentation/di/account_page_dependencies.h"
#include "presentation/di/page_dependencies.h"
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/repositories/chat_placement_repository_impl.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "core/layout/right_panel_controller.h"
#include "presentation/layout/main_layout.h"
#include "presentation/layout/width_carrier.h"
#include "data/datasources/socket_data_source.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/repositories/chat_moderation_repository.h"
#include "domain/repositories/chat_profile_repository.h"
#include "domain/repositories/event_repository.h"
#include "domain/repositories/point_editing_repository.h"
#include "domain/repositories/settings_repository.h"
#include "domain/usecases/points_usecase.h"
#include "presentation/bloc/points/points_bloc.h"
#include "domain/usecases/auth_usecase.h"
#include "presentation/pages/auth/forgot_password_screen.h"
#include "presentation/pages/chat_creation/chat_create_screen.h"
#include "presentation/pages/chat_edit/edit_chat_page.h"
#include "presentation/pages/chat_info/chat_info_screen.h"
#include "presentation/pages/chat_info/chat_leaderboard_page.h"
#include "presentation/pages/chat_info/invite_page.h"
#include "presentation/pages/chat_info/start_direct_chat_page.h"
#include "data/datasources/api_data_source.h"
#include "presentation/pages/chat_moderation/chat_moderation_page.h"
#include "presentation/pages/chat_roles/chat_bans_page.h"
#include "presentation/pages/chat_roles/chat_roles_page.h"
#include "presentation/pages/chat_moderation/chat_ttl_settings_page.h"
#include "presentation/pages/chat/chat_screen.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/point_create/point_create_page.h"
#include "presentation/pages/point_edit/point_edit_page.h"
#include "presentation/pages/auth/login_screen.h"
#include "presentation/pages/auth/register_screen.h"
#include "presentation/pages/auth/sign_in_holder.h"
#include "presentation/pages/notifications/notifications_page.h"
#include "presentation/pages/wallet/wallet_screen.h"
#include "presentation/pages/settings/account_settings_page.h"
#include "presentation/pages/settings/coming_soon_page.h"
#include "presentation/pages/settings/security_pages.h"
#include "presentation/pages/map/map_page.h"
#include "presentation/pages/territory/chat_map_page.h"
#include "presentation/pages/points/event_create_page.h"
#include "presentation/pages/points/point_details_screen.h"
#include "presentation/pages/points/points_list_screen.h"
#include "presentation/widgets/email_verification_banner.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/wheel_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmo {

// With default Options each replaceable part takes its standard form: the application's router,
// its own sign-in bloc and actions, the real link handler and the real update check.
MyApp::MyApp(std::optional<QString> initialLink, QWidget* parent) : MyApp(std::move(initialLink), Options{}, parent) {}

MyApp::MyApp(std::optional<QString> initialLink, Options options, QWidget* parent)
    : QWidget(parent), m_initialLink(std::move(initialLink))
{
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QStringLiteral("Zelmo"));
    m_router = options.router ? options.router : &appRouter();
    // Has to exist before followSignIn, whose sign-out steps take it, and before the deep-link
    // handler.
    m_navigator = standardNavigator(*m_router, this);
    // Set before followSignIn, because the listener installed there passes these actions on with
    // each state.
    m_actions = options.signInActions ? *options.signInActions : di::signInActions();

    // Comes before the links, which keep a weak pointer to the bloc made here, and before
    // EmailVerificationStatus, which dereferences it.
    followSignIn(options.authBloc);
    setUpLinksAndUpdates(options);

    registerAppPages(m_pages, *this);
    // Lets the right pane build its pages from the same registry as the window. The callback is
    // held by the navigator's panel, which shares no lifetime with this widget, so it goes through
    // a QPointer and yields no page once the root is gone.
    m_navigator->rightPanel()->setPageBuilder(
        [root = QPointer<MyApp>(this)](const QString& pageId, const RouteState& state, QWidget* parent) -> QWidget* {
            return root ? root->m_pages.build(pageId, state, parent) : nullptr;
        });
    EmailVerificationStatus::instance().follow(*m_authBloc);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Gets the registry and the gate by reference or pointer, so both must stay in place as long
    // as the stack. By now the builders are registered and the gate holds the bloc's current
    // state.
    m_pageStack = new PageStack(*m_router, m_pages, &m_gate, this);
    layout->addWidget(m_pageStack);
    // Created after the page stack: Qt puts a newer child above its older siblings, so what the
    // host shows can cover the pages.
    m_overlay = new OverlayHost(this);

    m_theme = new ThemeFollower(this);

    installBackKeys();
    WheelGuard::installOnce();
    // Kept in no member: it makes itself a child of this widget and is deleted along with it. It
    // reads the window's width at once, to tell later crossings of the wide layout's limit from
    // plain resizes.
    new WidthCarrier(m_navigator, this);

    // Later links arrive on the plug-in's stream.
    if (auto links = PluginRegistry::instance().find<AppLinks>()) {
        // Without the plug-in there is no subscription, and only the launch link is followed. The
        // callback holds a bare `this`, which is why the destructor cancels the subscription.
        m_linkSubscription = links->links().listen([this](const QString& link) { followDeepLink(link); });
    }
    // After the first frame, in this order: the launch link, the update check, the emoji font.
    QTimer::singleShot(0, this, &MyApp::runAfterFirstFrame);
    EmojiFontLoader::scheduleLoad();
}

// The sign-in state drives the page guard and the per-user machinery.
void MyApp::followSignIn(std::shared_ptr<AuthBloc> authBloc)
{
    m_authBloc = std::move(authBloc);
    // A bloc handed in through the options is used as it is; the socket, sign-out steps and
    // analytics are connected only to the one made here.
    if (!m_authBloc) {
        std::shared_ptr<SocketDataSource> socket = sl().get<SocketDataSource>();
        m_authBloc = std::make_shared<AuthBloc>(sl().get<AuthUsecase>(), socket.get(), di::signOutSteps(m_navigator),
                                                &AnalyticsService::instance());
    }
    // The guard and the per-user machinery see every state, repeated ones included.
    m_gate.setState(gateStateFor(m_authBloc->state()));
    // Within one state the gate goes first, so whatever the sign-in actions set off already meets
    // the updated gate. Swapping the two lines would let a navigation started by an action be
    // judged by the previous state.
    m_authSubscription = m_authBloc->listen([this](const AuthState& state) {
        m_gate.setState(gateStateFor(state));
        onSignInState(m_actions, state);
    });
    // Added after the listener is in place, so that the states this event leads to reach the gate
    // and the actions. A bloc from the options gets the event too.
    m_authBloc->add(AppStarted{});
}

// Links from outside and the update check, each replaceable by tests.
void MyApp::setUpLinksAndUpdates(const Options& options)
{
    // The refresh callback holds the bloc weakly: the handler does not prolong the bloc's life,
    // and a refresh asked for after its end does nothing.
    m_deepLinks = new DeepLinkHandler(
        m_navigator,
        [bloc = std::weak_ptr<AuthBloc>(m_authBloc)] {
            if (auto b = bloc.lock())
                b->add(RefreshUserEvent{});
        },
        di::deepLinkLookups(), this);
    m_handleDeepLink = options.handleDeepLink;
    if (!m_handleDeepLink) {
        // The stored function may be called when the handler is already deleted; the QPointer then
        // reads null and the link is dropped.
        QPointer<DeepLinkHandler> handler(m_deepLinks);
        m_handleDeepLink = [handler](const QString& link) {
            if (handler)
                detached(handler->handleDeepLink(link), QStringLiteral("deep link"));
        };
    }
    m_checkForUpdate = options.checkForUpdate;
    // The widget is passed at call time instead of being captured, so the default and a
    // replacement from the options are called alike.
    if (!m_checkForUpdate) {
        m_checkForUpdate = [](QWidget* context) {
            detached(di::checkForUpdate(context), QStringLiteral("update check"));
        };
    }
}

// Going back from the keyboard anywhere in the window, and with the mouse's Back button.
void MyApp::installBackKeys()
{
    // Starts from the platform's own Back keys and adds three more. Where the platform's list
    // already has Alt+Left, that key is skipped and keeps its single shortcut.
    QList<QKeySequence> backKeys = QKeySequence::keyBindings(QKeySequence::Back);
    for (const QKeySequence& extra :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)}) {
        if (!backKeys.contains(extra))  // one shortcut per key: two would be ambiguous
            backKeys << extra;
    }
    for (const QKeySequence& keys : std::as_const(backKeys)) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            QWidget* focus = QApplication::focusWidget();
            // The way back starts at the focused widget, so goBackFrom can tell which part of the
            // window the user is in. With no focus, or with the focus in another window,
            // isAncestorOf fails and the root itself is the origin.
            goBack(focus && isAncestorOf(focus) ? focus : this);
        });
    }
    // Mouse events go to the widget under the pointer, not to the root, so the Back button can be
    // caught for all pages only by a filter on the application.
    QCoreApplication::instance()->installEventFilter(this);
}

MyApp::~MyApp()
{
    // The filter goes first, so no mouse event is routed through this object while it is being
    // taken down.
    QCoreApplication::instance()->removeEventFilter(this);
    // Both subscriptions are cancelled before the bloc closes: their callbacks use `this`, and a
    // state sent out during closing must not reach a half-destroyed widget.
    m_authSubscription.cancel();
    m_linkSubscription.cancel();
    // Applies to a bloc from the options as well, so its use ends with this window.
    m_authBloc->close();
}

// Put together anew on each call. The page builders ask for it when they build a page and not when
// they are registered, so they get the overlay host that exists at that time.
PageContext MyApp::pageContext() const
{
    return PageContext{.navigator = m_navigator, .overlayHost = m_overlay};
}

// Tries three ways in a fixed order and stops at the first that applies: an open modal, the back
// navigation from the origin, then a visible fallback button. Returns whether something took the
// request; a null origin stands for the whole window.
bool MyApp::goBack(QWidget* origin)
{
    // While a modal is open the pages under it stay put, even if dismissTop() returns false: its
    // answer is returned and the other ways are not tried. With two modals open, one call concerns
    // only the top one.
    if (m_overlay && m_overlay->modalCount() > 0)
        return m_overlay->dismissTop();
    if (goBackFrom(origin ? origin : this, this))
        return true;
    // A page opened by "go" has nothing under it; it may offer its own way out (the wallet's
    // arrow to the chats), which the keys and the mouse's Back button take too.
    const QList<QAbstractButton*> buttons = findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        // Buttons without the property read as false. The visibility test passes over fallback
        // buttons on pages that are not showing, and the return after the click keeps one request
        // from pressing several.
        if (button->property(kBackFallbackProperty).toBool() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

// Sees the events of the whole application before their targets do, so it must let through all but
// the Back button inside this widget's tree.
bool MyApp::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Mouse events also pass through window objects that are no widgets; the cast gives null
        // for them and they go on untouched.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (mouse->button() == Qt::BackButton && widget && (widget == this || isAncestorOf(widget))) {
            // Only the press goes back, so a click is one step and not two. A quick double click
            // arrives as press, release, double click, release and also makes one step.
            if (type == QEvent::MouseButtonPress)
                goBack(widget);
            // Release and double click are swallowed along with the press, so no page receives the
            // rest of a click whose beginning it never saw.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Walks up from the widget itself, so passing the root returns the root. A null widget, or one
// with no such ancestor, gives null. A dialog is found too if its parent chain leads here.
MyApp* MyApp::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* app = qobject_cast<const MyApp*>(w))
            return const_cast<MyApp*>(app);
    }
    return nullptr;
}

void MyApp::runAfterFirstFrame()
{
    // The link is handed over before the update check starts. No launch link means an empty
    // optional, and the check still runs.
    if (m_initialLink)
        followDeepLink(*m_initialLink);
    // The root view itself: it and its overlay host live for the whole run, while the page on
    // top (the sign-in page at a start with a stored sign-in) is soon replaced.
    m_checkForUpdate(this);
}

// The one way in for launch links and later ones, so a replacement given in the options receives
// both. The function is set in the constructor before a link can arrive, hence no test for an
// empty one.
void MyApp::followDeepLink(const QString& link)
{
    m_handleDeepLink(link);
}

namespace {

// The shell and the pages of its tabs.
void registerTabPages(PageRegistry& pages, MyApp& app)
{
    // The builders run long after this function has returned, so they capture this pointer by
    // value and not the reference `app`.
    QPointer<MyApp> root(&app);
    // Only the navigator is taken from the context, since registration runs before the overlay
    // host is created. The notification bloc is passed as a function, so the service locator is
    // not asked for it until the shell needs it.
    pages.addShell(Pages::mainLayout,
                   MainLayout::shellBuilder(app.pageContext().navigator, [] { return sl().get<NotificationBloc>(); }));
    pages.add(Pages::chatsList, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new ChatsListPage(root->pageContext(), di::chatsListDependencies(root->pageContext().navigator), parent);
    });
    // The arguments come from the route state, which WidthCarrier passes on when it moves the map
    // between window and pane; what they hold is thus kept across the move.
    pages.add(Pages::map, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new MapPage(root->pageContext(), di::mapPageDependencies(),
                           MapPage::argumentsFrom(mapPageArguments(state)), parent);
    });
    // A route without the chat id yields an empty string here, not an error, so the page has to
    // cope with an empty id.
    pages.add(Pages::chatMap, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatMapPage(root->pageContext(), di::chatMapDependencies(),
                               state.param(QStringLiteral("chatId")).value_or(QString()), parent);
    });
    pages.add(Pages::notifications, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new NotificationsPage(root->pageContext(), di::notificationsDependencies(), parent);
    });
    pages.add(Pages::wallet, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new WalletScreen(root->pageContext(), di::walletScreenDependencies(), parent);
    });
}

// The account, security, privacy and notification settings and the blocked contacts.
void registerSettingsPages(PageRegistry& pages, MyApp& app)
{
    QPointer<MyApp> root(&app);
    pages.add(Pages::accountSettings, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new AccountSettingsPage(
            root->pageContext(),
            AccountSettingsPage::Dependencies::over(root->authBloc(), sl().get<SettingsRepository>()), parent);
    });
    // The repository is looked up on each build, so registering the page does not yet require the
    // service to be there.
    pages.add(Pages::securitySettings, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new SecuritySettingsPage(
            root->pageContext(), SecuritySettingsPage::Dependencies::over(sl().get<SettingsRepository>()), parent);
    });
    // Needs neither context nor services, so no root is captured. The texts are passed as
    // functions, which look them up in the current language each time they are called.
    pages.add(Pages::privacySettings, [](const RouteState&, QWidget* parent) -> QWidget* {
        return new ComingSoonPage([] { return AppLocalizations::current().privacySettings(); },
                                  [] { return AppLocalizations::current().privacySettingsComingSoon(); }, parent);
    });
    pages.add(Pages::notificationsSettings, [](const RouteState&, QWidget* parent) -> QWidget* {
        return new ComingSoonPage([] { return AppLocalizations::current().notificationsLabel(); },
                                  [] { return AppLocalizations::current().notificationsSettingsComingSoon(); }, parent);
    });
    // Opened from the profile menu: in the right pane, or through its route.
    pages.add(Pages::blockedContacts, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new BlockedContactsPage(root->pageContext(),
                                       BlockedContactsPage::Dependencies::over(sl().get<SettingsRepository>()), parent);
    });
}

// The chat, its creation, editing, information, moderation and roles.
void registerChatPages(PageRegistry& pages, MyApp& app)
{
    QPointer<MyApp> root(&app);
    pages.add(Pages::chatCreate, [root](const RouteState&, QWidget* parent) -> QWidget* {
        // The screen asks the server through its own client, not the shared one.
        auto client = di::apiDataSourceOver(HttpClient::create());
        // Takes over the client made for this visit, and is itself moved into the screen's
        // dependencies. A second visit gets a client and a repository of its own.
        auto placement = std::make_shared<ChatPlacementRepositoryImpl>(std::move(client));
        return new ChatCreateScreen(
            root->pageContext(),
            {sl().get<ChatCreationBloc>(), std::move(placement), PluginRegistry::instance().find<LocationService>()},
            parent);
    });
    pages.add(Pages::editChat, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return editChatPageForRoute(root->pageContext(), {sl().get<ChatProfileRepository>()}, state, parent);
    });
    pages.add(Pages::chatInfo, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        // A missing path parameter reads as an empty string, as it does for the other pages below
        // that read the id this way.
        return new ChatInfoScreen(root->pageContext(), di::chatInfoDependencies(root->pageContext().navigator),
                                  state.pathParameters.value(QStringLiteral("chatId")), parent);
    });
    pages.add(Pages::chatModeration, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatModerationPage(root->pageContext(), {sl().get<ChatModerationRepository>()},
                                      state.pathParameters.value(QStringLiteral("chatId")),
                                      chatModerationArguments(state), parent);
    });
    pages.add(Pages::chatRoles, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatRolesPage(root->pageContext(), {sl().get<ChatModerationRepository>()},
                                 state.pathParameters.value(QStringLiteral("chatId")), parent);
    });
    pages.add(Pages::chatBans, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatBansPage(root->pageContext(), {sl().get<ChatModerationRepository>()},
                                state.pathParameters.value(QStringLiteral("chatId")), parent);
    });
    // Both numbers are parsed from text, and toLongLong() gives 0 for a missing or non-numeric
    // value. Chat id "42" with days "7" becomes 42 and 7; without days it becomes 42 and 0.
    pages.add(Pages::chatTtl, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatTtlSettingsPage(root->pageContext(),
                                       {ChatTtlSettingsPage::Dependencies::over(sl().get<ChatModerationRepository>())},
                                       state.pathParameters.value(QStringLiteral("chatId")).toLongLong(),
                                       state.queryParameters.value(QStringLiteral("days")).toLongLong(), parent);
    });
    pages.add(Pages::invite, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new InvitePage(root->pageContext(), {sl().get<ChatActionsRepository>()}, inviteArguments(state), parent);
    });
    pages.add(Pages::startDirectChat, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new StartDirectChatPage(
            root->pageContext(), StartDirectChatPage::Dependencies::over(sl().get<ChatActionsRepository>()), parent);
    });
    pages.add(Pages::chatLeaderboard, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatLeaderboardPage(root->pageContext(),
                                       {ChatLeaderboardPage::Dependencies::over(sl().get<ChatActionsRepository>())},
                                       state.pathParameters.value(QStringLiteral("chatId")), parent);
    });
    // The chat: a full-window page of the route, or the right pane's page in the wide layout.
    pages.add(Pages::chat, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new ChatScreen(root->pageContext(), di::chatScreenDependencies(), ChatScreen::argsFromRoute(state),
                              parent);
    });
}

// Points: placing, details, editing, events and lists.
void registerPointPages(PageRegistry& pages, MyApp& app)
{
    QPointer<MyApp> root(&app);
    // The location plug-in may be absent, in which case find() has nothing to give and the page
    // gets an empty pointer.
    pages.add(Pages::pointCreateMap, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new PointCreateMapPage(
            root->pageContext(),
            {sl().get<PointEditingRepository>(), PluginRegistry::instance().find<LocationService>()}, parent);
    });
    pages.add(Pages::pointDetails, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new PointDetailsScreen(root->pageContext(), di::pointDetailsDependencies(),
                                      state.param(QStringLiteral("pointId")).value_or(QString()), parent);
    });
    // One route can therefore yield two page types, depending on whether the state's extra holds a
    // Point. Code that looks at the built page must reckon with either.
    pages.add(Pages::pointEdit, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        // The details page hands the point over; opened by address alone, the details page loads it.
        if (const auto* point = state.extraAs<Point>())
            return new PointEditPage(root->pageContext(), {sl().get<PointEditingRepository>()}, *point, parent);
        return new PointDetailsScreen(root->pageContext(), di::pointDetailsDependencies(),
                                      state.param(QStringLiteral("pointId")).value_or(QString()), parent);
    });
    pages.add(Pages::eventCreate, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new EventCreatePage(root->pageContext(),
                                   EventCreatePage::Dependencies::over(sl().get<EventRepository>()),
                                   eventCreateArguments(state), parent);
    });
    // The bloc is made here and not taken from the service locator, so two open lists do not share
    // their state.
    pages.add(Pages::pointsList, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new PointsListScreen(root->pageContext(), {std::make_shared<PointsBloc>(sl().get<PointsUsecase>())},
                                    pointsListChatId(state), parent);
    });
}

// Sign-in, registration and the forgotten password.
void registerAuthPages(PageRegistry& pages, MyApp& app)
{
    QPointer<MyApp> root(&app);
    pages.add(Pages::login, [root](const RouteState&, QWidget* parent) -> QWidget* {
        const PageContext context = root->pageContext();
        const std::shared_ptr<AuthBloc> bloc = root->authBloc();
        auto package = PluginRegistry::instance().find<PackageInfo>();
        // The holder gets a factory in place of a finished login screen and can call it after this
        // builder has returned. Everything the factory needs is therefore captured by value.
        return new SignInHolder(
            context, bloc,
            [context, bloc, package](QWidget* holder) -> QWidget* {
                return new LoginScreen(context, bloc, package, holder);
            },
            parent);
    });
    pages.add(Pages::registerScreen, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        return new RegisterScreen(root->pageContext(), root->authBloc(), registerReferralToken(state), parent);
    });
    pages.add(Pages::forgotPassword, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new ForgotPasswordScreen(root->pageContext(), root->authBloc(), parent);
    });
}

// The account area: the profile, its editor, the reputation page and other users' profiles. Each
// page that needs a profile container gets a new one, loading.
void registerProfilePages(PageRegistry& pages, MyApp& app)
{
    QPointer<MyApp> root(&app);
    pages.add(Pages::profile, [root](const RouteState&, QWidget* parent) -> QWidget* {
        // Held weakly, so the page's logout action does not keep the bloc alive; once the bloc is
        // gone the action does nothing.
        std::weak_ptr<AuthBloc> auth = root->authBloc();
        auto logout = [auth] {
            if (auto bloc = auth.lock())
                bloc->add(LogoutRequested{});
        };
        return new ProfilePage(root->pageContext(), di::profilePageDependencies(logout), parent);
    });
    pages.add(Pages::editProfile, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new EditProfilePage(root->pageContext(), di::editProfileDependencies(), parent);
    });
    pages.add(Pages::reputation, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new ReputationPage(root->pageContext(), di::reputationDependencies(), parent);
    });
    pages.add(Pages::userProfile, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        // Not guarded: a signed-out viewer has no id and sees the direct-message button.
        std::weak_ptr<AuthBloc> auth = root->authBloc();
        // Works out the viewer's id at each call, so a sign-in or sign-out after the page was
        // built is taken into account. A bloc that is gone counts as signed out.
        auto me = [auth]() -> std::optional<qint64> {
            auto bloc = auth.lock();
            // Points into the bloc's own state, so the locked `bloc` must stay in scope until the
            // id has been copied out.
            const auto* signedIn = bloc ? std::get_if<Authenticated>(&bloc->state()) : nullptr;
            return signedIn ? std::optional<qint64>(signedIn->user.id()) : std::nullopt;
        };
        return new UserProfilePage(root->pageContext(), di::userProfileDependencies(me), userProfileArguments(state),
                                   parent);
    });
}

}  // namespace

// Fills the registry without building a page. It has to run before the page stack or the right
// pane asks for one; a page id added to the routes needs its builder in one of these groups.
void registerAppPages(PageRegistry& pages, MyApp& app)
{
    registerTabPages(pages, app);
    registerSettingsPages(pages, app);
    registerChatPages(pages, app);
    registerPointPages(pages, app);
    registerAuthPages(pages, app);
    registerProfilePages(pages, app);
}

}  // namespace zelmo
