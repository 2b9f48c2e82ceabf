#include "presentation/pages/profile/profile_routes.h"

#include "core/navigation/app_routes.h"
#include "presentation/my_app.h"
#include "presentation/pages/profile/edit_profile_page.h"
#include "presentation/pages/profile/profile_page.h"
#include "presentation/pages/profile/reputation_page.h"
#include "presentation/pages/profile/user_profile_page.h"

#include <QPointer>

namespace zelmo {

void registerProfilePages(PageRegistry& pages, MyApp& app)
{
    QPointer<MyApp> root(&app);
    pages.add(Pages::profile, [root](const RouteState&, QWidget* parent) -> QWidget* {
        std::weak_ptr<AuthBloc> auth = root->authBloc();
        auto logout = [auth] {
            if (auto bloc = auth.lock())
                bloc->add(LogoutRequested{});
        };
        return new ProfilePage(ProfilePage::standardDependencies(root->router(), logout), parent);
    });
    pages.add(Pages::editProfile, [root](const RouteState&, QWidget* parent) -> QWidget* {
        return new EditProfilePage(EditProfilePage::standardDependencies(root->router()), parent);
    });
    pages.add(Pages::reputation, [](const RouteState&, QWidget* parent) -> QWidget* {
        return new ReputationPage(ReputationPage::standardDependencies(), parent);
    });
    pages.add(Pages::userProfile, [root](const RouteState& state, QWidget* parent) -> QWidget* {
        // Not guarded: a signed-out viewer has no id and sees the direct-message button.
        std::weak_ptr<AuthBloc> auth = root->authBloc();
        auto me = [auth]() -> std::optional<qint64> {
            auto bloc = auth.lock();
            const auto* signedIn = bloc ? std::get_if<Authenticated>(&bloc->state()) : nullptr;
            return signedIn ? std::optional<qint64>(signedIn->user.id()) : std::nullopt;
        };
        return new UserProfilePage(userProfileArguments(state), UserProfilePage::standardDependencies(root->router(), me),
                                   parent);
    });
}

}  // namespace zelmo
