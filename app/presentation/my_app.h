#pragma once

#include "core/navigation/auth_gate.h"
#include "core/navigation/page_registry.h"
#include "core/stream/subscription.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/pages/page_context.h"
#include "presentation/sign_in_listener.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

class AppNavigator;
class AppRouter;
class DeepLinkHandler;
class OverlayHost;
class PageStack;
class ThemeFollower;

// The root view: owns the sign-in state container and feeds the sign-in guard and the
// per-user start/stop from it, shows the router's pages with the overlay host above them, and
// runs the launch link, the update check and the emoji font load after the first frame.
class MyApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<AuthBloc> authBloc;          // default: from the locator's use case and socket
        std::optional<SignInActions> signInActions;  // default: the application's services
        AppRouter* router = nullptr;                 // default: the process-wide router
        // Started after the first frame with the root view as context (not awaited);
        // default: the update check.
        std::function<void(QWidget* context)> checkForUpdate;
        // Follows a deep link; default: the application's deep-link handler.
        std::function<void(const QString& link)> handleDeepLink;
    };

    explicit MyApp(std::optional<QString> initialLink, QWidget* parent = nullptr);
    MyApp(std::optional<QString> initialLink, Options options, QWidget* parent = nullptr);
    ~MyApp() override;

    // The root view a widget lives in, or nullptr.
    static MyApp* of(const QWidget* widget);

    const std::optional<QString>& initialLink() const { return m_initialLink; }
    const std::shared_ptr<AuthBloc>& authBloc() const { return m_authBloc; }
    AuthGate& authGate() { return m_gate; }
    AppRouter& router() const { return *m_router; }
    PageStack* pageStack() const { return m_pageStack; }
    OverlayHost* overlay() const { return m_overlay; }
    ThemeFollower* themeFollower() const { return m_theme; }
    PageRegistry& pages() { return m_pages; }
    // What each page the registry builds is given: the window's navigator and overlay host.
    PageContext pageContext() const;

    // Esc, Alt+Left and the mouse's Back button: closes the open dialog or sheet, else pops the
    // page the user is in (the stack around `origin`, else the right pane, else the window's).
    bool goBack(QWidget* origin);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followSignIn(std::shared_ptr<AuthBloc> authBloc);
    void setUpLinksAndUpdates(const Options& options);
    void installBackKeys();
    void followDeepLink(const QString& link);
    void runAfterFirstFrame();

    std::optional<QString> m_initialLink;
    std::shared_ptr<AuthBloc> m_authBloc;
    SignInActions m_actions;
    std::function<void(QWidget*)> m_checkForUpdate;
    std::function<void(const QString&)> m_handleDeepLink;
    DeepLinkHandler* m_deepLinks = nullptr;
    AuthGate m_gate;
    AppRouter* m_router = nullptr;
    std::shared_ptr<AppNavigator> m_navigator;
    PageRegistry m_pages;
    PageStack* m_pageStack = nullptr;
    OverlayHost* m_overlay = nullptr;
    ThemeFollower* m_theme = nullptr;
    Subscription m_authSubscription;
    Subscription m_linkSubscription;
};

// Registers the pages built so far; the rest of the route table shows placeholders.
void registerAppPages(PageRegistry& pages, MyApp& app);

}  // namespace zelmo
