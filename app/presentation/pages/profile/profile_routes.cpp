/*
 * Registers one factory for each of four account pages, keyed by its entry in Pages. Nothing is
 * built here: a factory runs when the registry calls it, and it then takes the page context from
 * the app and makes fresh dependencies. Only the user profile page reads the route state, for its
 * arguments.
 */
#include "presentation/pages/profile/profile_routes.h"

#include "core/navigation/app_routes.h"
#include "presentation/di/account_page_dependencies.h"
#include "presentation/my_app.h"

#include <QPointer>

namespace zelmo {

void registerProfilePages(PageRegistry& pages, MyApp& app)
{
    // The factories outlive this call, so they hold a QPointer; each one dereferences it directly
    // and needs the app alive when it runs.
    QPointer<MyApp> root(&app);
    pages.add(Pages::profile, [root](const RouteState&, QWidget* parent) -> QWidget* {
        // A weak pointer keeps the page's callback from prolonging the bloc's life; once the bloc
        // is gone, logging out does nothing.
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
        // Evaluated at each call, so the answer follows a later sign-in or sign-out. The locked
        // pointer keeps the state alive while the id is read.
        auto me = [auth]() -> std::optional<qint64> {
            auto bloc = auth.lock();
            const auto* signedIn = bloc ? std::get_if<Authenticated>(&bloc->state()) : nullptr;
            return signedIn ? std::optional<qint64>(signedIn->user.id()) : std::nullopt;
        };
        return new UserProfilePage(root->pageContext(), di::userProfileDependencies(me), userProfileArguments(state),
                                   parent);
    });
}

}  // namespace zelmo
