#include "presentation/di/account_page_dependencies.h"

#include "core/di/service_locator.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/profile_repository.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"

namespace zelmo::di {

namespace {

std::shared_ptr<WalletBloc> accountWallet()
{
    return sl().isRegistered<WalletBloc>() ? sl().get<WalletBloc>() : nullptr;
}

}  // namespace

NotificationsPage::Dependencies notificationsDependencies()
{
    NotificationsPage::Dependencies d;
    d.bloc = sl().get<NotificationBloc>();
    d.wallet = accountWallet();
    d.approveReport = NotificationsPage::Dependencies::approveOver(sl().get<NotificationRepository>());
    return d;
}

std::shared_ptr<ProfileBloc> loadingProfileBloc()
{
    auto bloc = sl().get<ProfileBloc>();
    bloc->add(LoadProfileEvent{});
    return bloc;
}

ProfilePage::Dependencies profilePageDependencies(std::function<void()> logout)
{
    return {loadingProfileBloc(), accountWallet(), std::move(logout)};
}

EditProfilePage::Dependencies editProfileDependencies()
{
    EditProfilePage::Dependencies d;
    d.bloc = loadingProfileBloc();
    d.closeBlocWithPage = true;
    d.usernames = UsernameService::over(sl().get<ProfileRepository>());
    return d;
}

ReputationPage::Dependencies reputationDependencies()
{
    ReputationPage::Dependencies d;
    d.bloc = loadingProfileBloc();
    d.closeBlocWithPage = true;
    d.fetchEvents = [profiles = sl().get<ProfileRepository>()] { return profiles->myReputationEvents(); };
    return d;
}

UserProfilePage::Dependencies userProfileDependencies(std::function<std::optional<qint64>()> signedInUserId)
{
    return {UserProfileServices::over(sl().get<ProfileRepository>()), std::move(signedInUserId)};
}

}  // namespace zelmo::di
