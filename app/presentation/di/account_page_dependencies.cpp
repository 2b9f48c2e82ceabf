/*
 * Builds the dependency structs of the account pages out of the service locator, which must be
 * filled before one of these functions is called. Process-wide objects such as the wallet are put
 * into the struct directly, while later work is wrapped in lambdas that the page runs when it
 * needs them. The pages that show or edit the own profile share one helper that makes their bloc
 * and queues its load.
 */
#include "presentation/di/account_page_dependencies.h"

#include "core/async/detached.h"
#include "core/di/service_locator.h"
#include "core/locale/locale_service.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/profile_repository.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"

namespace zelmo::di {

namespace {

// Null when no wallet is registered, so these pages can also be built over a locator without one.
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

// The instances are separate because ProfileBloc is registered as a factory. Were it a singleton,
// a page that closes its bloc would end it for the other pages too.
std::shared_ptr<ProfileBloc> loadingProfileBloc()
{
    auto bloc = sl().get<ProfileBloc>();
    bloc->add(LoadProfileEvent{});
    return bloc;
}

ProfilePage::Dependencies profilePageDependencies(std::function<void()> logout)
{
    ProfilePage::Dependencies d{loadingProfileBloc(), accountWallet(), std::move(logout)};
    d.unsentMessages = [] { return LocalDatabase::instance().countUnsentMessages(); };
    // The pointer leads into the socket source, which is registered as a singleton and so outlives
    // the temporary shared_ptr used here.
    if (sl().isRegistered<SocketDataSource>())
        d.connections = &sl().get<SocketDataSource>()->connections();
    return d;
}

EditProfilePage::Dependencies editProfileDependencies()
{
    EditProfilePage::Dependencies d;
    d.bloc = loadingProfileBloc();
    d.closeBlocWithPage = true;
    d.usernames = UsernameService::over(sl().get<ProfileRepository>());
    d.currentLanguage = [] { return LocaleService::instance().current(); };
    // The setter returns at once: the language change runs on as a detached task.
    d.setLanguage = [](const QString& code) {
        detached(LocaleService::instance().setLocale(code), QStringLiteral("UI language"));
    };
    return d;
}

ReputationPage::Dependencies reputationDependencies()
{
    ReputationPage::Dependencies d;
    d.bloc = loadingProfileBloc();
    d.closeBlocWithPage = true;
    // The capture holds the repository for as long as the page keeps this function.
    d.fetchEvents = [profiles = sl().get<ProfileRepository>()] { return profiles->myReputationEvents(); };
    return d;
}

UserProfilePage::Dependencies userProfileDependencies(std::function<std::optional<qint64>()> signedInUserId)
{
    // The repository is looked up when asked for: a page without a user id never asks.
    const auto profiles = [] { return UserProfileServices::over(sl().get<ProfileRepository>()); };
    UserProfileServices s;
    s.points = [profiles](qint64 id) { return profiles().points(id); };
    s.chats = [profiles](qint64 id) { return profiles().chats(id); };
    s.reputation = [profiles](qint64 id) { return profiles().reputation(id); };
    s.chatReputation = [profiles](QString chat, qint64 id) { return profiles().chatReputation(std::move(chat), id); };
    return {std::move(s), std::move(signedInUserId)};
}

}  // namespace zelmo::di
