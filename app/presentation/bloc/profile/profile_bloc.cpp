#include "presentation/bloc/profile/profile_bloc.h"

#include "core/di/service_locator.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "domain/usecases/get_profile_usecase.h"
#include "presentation/widgets/failure_text.h"

namespace zelmo {

ProfileBloc::ProfileBloc(std::shared_ptr<GetProfileUsecase> usecase) : Bloc(ProfileInitial{}), m_usecase(std::move(usecase))
{
    on<LoadProfileEvent>(&ProfileBloc::onLoadProfile);
    on<SaveProfileEvent>(&ProfileBloc::onSaveProfile);
}

std::shared_ptr<ProfileBloc> ProfileBloc::createLoading()
{
    auto bloc = sl().get<ProfileBloc>();
    bloc->add(LoadProfileEvent{});
    return bloc;
}

const User* ProfileBloc::loadedUser(const ProfileState& state)
{
    const auto* loaded = std::get_if<ProfileLoaded>(&state);
    return loaded ? &loaded->user : nullptr;
}

QCoro::Task<> ProfileBloc::onLoadProfile(LoadProfileEvent)
{
    emit(ProfileLoading{});
    QString failure;
    try {
        User user = co_await m_usecase->getUserProfile();
        emit(ProfileLoaded{std::move(user)});
        co_return;
    } catch (...) {
        failure = currentFailureText();
    }
    // Offline the kept profile still shows, so the menu (and signing out) stays reachable.
    std::optional<User> cached;
    try {
        cached = co_await m_usecase->getCachedProfile();
    } catch (...) {
        qCWarning(lcAccount).noquote() << "Reading the kept profile failed:" << currentExceptionText();
    }
    emit(ProfileError{failure, std::move(cached)});
}

QCoro::Task<> ProfileBloc::onSaveProfile(SaveProfileEvent event)
{
    const User* loaded = loadedUser(state());
    if (!loaded)
        co_return;
    const User before = *loaded;
    emit(ProfileSaving{});

    User::Changes changes;
    changes.name = event.name;
    changes.bio = event.bio;
    changes.avatarColor = event.avatarColor;
    changes.language = event.language;
    changes.avatarEmoji = event.avatarEmoji;  // none keeps the old emoji
    try {
        User saved = co_await m_usecase->updateUserProfile(before.copyWith(changes));
        emit(ProfileSaved{});
        emit(ProfileLoaded{std::move(saved)});
    } catch (...) {
        emit(ProfileSaveError{currentFailureText()});
        emit(ProfileLoaded{before});
    }
}

}  // namespace zelmo
