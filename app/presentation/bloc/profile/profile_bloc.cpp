/*
 * Loads, edits and shares the signed-in user's profile while keeping a known one visible during
 * loading and after a failed load. A load shows the kept copy first and then the server's answer;
 * a save leaves the loaded state and comes back to it. Profiles saved anywhere arrive through the
 * usecase's broadcast and are queued as events, so that they change the state in a handler like
 * everything else.
 */
#include "presentation/bloc/profile/profile_bloc.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "domain/usecases/get_profile_usecase.h"
#include "presentation/failure_text.h"

namespace zelmo {

ProfileBloc::ProfileBloc(std::shared_ptr<GetProfileUsecase> usecase)
    : Bloc(ProfileInitial{}), m_usecase(std::move(usecase))
{
    on<LoadProfileEvent>(&ProfileBloc::onLoadProfile);
    on<SaveProfileEvent>(&ProfileBloc::onSaveProfile);
    on<ProfileSavedEvent>(&ProfileBloc::onProfileSaved);
    on<ProfileChangedEvent>(&ProfileBloc::onProfileChanged);
    keep(m_usecase->savedProfiles().listen([this](const User& user) { add(ProfileSavedEvent(user)); }));
}

const User* ProfileBloc::loadedUser(const ProfileState& state)
{
    const auto* loaded = std::get_if<ProfileLoaded>(&state);
    return loaded ? &loaded->user : nullptr;
}

const User* ProfileBloc::shownUser(const ProfileState& state)
{
    if (const User* user = loadedUser(state))
        return user;
    if (const auto* loading = std::get_if<ProfileLoading>(&state); loading && loading->cached)
        return &*loading->cached;
    const auto* error = std::get_if<ProfileError>(&state);
    return error && error->cached ? &*error->cached : nullptr;
}

QCoro::Task<> ProfileBloc::onLoadProfile(LoadProfileEvent)
{
    // The kept profile shows while the server is asked (a slow or hung server keeps the menu,
    // and signing out, within reach), and stays when it cannot answer.
    std::optional<User> cached;
    // Copied, because the pointer leads into the state that the next emit replaces.
    if (const User* shown = shownUser(state()))
        cached = *shown;
    // The kept copy is read only when nothing is shown yet; a failed read is logged and the load
    // goes on without one.
    if (!cached) {
        try {
            cached = co_await m_usecase->getCachedProfile();
        } catch (...) {
            qCWarning(lcAccount).noquote() << "Reading the kept profile failed:" << currentExceptionText();
        }
    }
    emit(ProfileLoading{cached});
    QString failure;
    try {
        User user = co_await m_usecase->getUserProfile();
        emit(ProfileLoaded{std::move(user)});
        co_return;
    } catch (...) {
        failure = currentFailureText();
    }
    emit(ProfileError{failure, std::move(cached)});
}

QCoro::Task<> ProfileBloc::onSaveProfile(SaveProfileEvent event)
{
    const User* loaded = loadedUser(state());
    if (!loaded)
        co_return;
    // A copy that outlives the loaded state: the edits are laid over it, and a failed save puts it
    // back unchanged.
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
        // A passing state, replaced at once by the loaded one, so only a listener to state changes
        // gets to see it.
        emit(ProfileSaved{});
        emit(ProfileLoaded{std::move(saved)});
    } catch (...) {
        emit(ProfileSaveError{currentFailureText()});
        emit(ProfileLoaded{before});
    }
}

QCoro::Task<> ProfileBloc::onProfileSaved(ProfileSavedEvent event)
{
    // A loaded profile is replaced, a running load gets the new one as its kept copy, and a failed
    // load that shows a kept copy swaps it under the same message. Other states ignore the event;
    // while saving, onSaveProfile() emits the result itself.
    const ProfileState& current = state();
    // This container's own save already shows.
    if (const User* shown = shownUser(current); shown && *shown == event.user)
        co_return;
    if (std::holds_alternative<ProfileLoaded>(current))
        emit(ProfileLoaded{std::move(event.user)});
    else if (std::holds_alternative<ProfileLoading>(current))
        emit(ProfileLoading{std::move(event.user)});
    else if (const auto* error = std::get_if<ProfileError>(&current); error && error->cached)
        emit(ProfileError{error->message, std::move(event.user)});
    co_return;
}

QCoro::Task<> ProfileBloc::onProfileChanged(ProfileChangedEvent event)
{
    // Emits nothing here: the broadcast brings the profile back to this container too, as a
    // ProfileSavedEvent.
    m_usecase->savedProfiles().publish(event.user);
    co_return;
}

}  // namespace zelmo
