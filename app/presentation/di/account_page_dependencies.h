#pragma once

#include "presentation/pages/notifications/notifications_page.h"
#include "presentation/pages/profile/edit_profile_page.h"
#include "presentation/pages/profile/profile_page.h"
#include "presentation/pages/profile/reputation_page.h"
#include "presentation/pages/profile/user_profile_page.h"

#include <functional>
#include <memory>
#include <optional>

// The account area's pages (notifications, the profile and its pages): what the page registry
// hands each besides its context, taken from the service locator here and nowhere below.

namespace zelmo::di {

// The process-wide notification container and wallet, report decisions through the repository.
NotificationsPage::Dependencies notificationsDependencies();
// Each profile page gets a profile container of its own, its load already queued.
std::shared_ptr<ProfileBloc> loadingProfileBloc();
ProfilePage::Dependencies profilePageDependencies(std::function<void()> logout);
EditProfilePage::Dependencies editProfileDependencies();
ReputationPage::Dependencies reputationDependencies();
UserProfilePage::Dependencies userProfileDependencies(std::function<std::optional<qint64>()> signedInUserId);

}  // namespace zelmo::di
