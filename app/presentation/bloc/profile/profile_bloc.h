#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/user.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class GetProfileUsecase;

struct ProfileEvent {
    virtual ~ProfileEvent() = default;
};
struct LoadProfileEvent : ProfileEvent {};
struct SaveProfileEvent : ProfileEvent {
    SaveProfileEvent(QString n, QString b, std::optional<QString> emoji, QString color, QString lang)
        : name(std::move(n)), bio(std::move(b)), avatarEmoji(std::move(emoji)), avatarColor(std::move(color)),
          language(std::move(lang))
    {
    }
    QString name;
    QString bio;
    std::optional<QString> avatarEmoji;  // none: the user keeps the emoji they had
    QString avatarColor;                 // "#RRGGBB"
    QString language;                    // UI language code
};

// The server answered a change made elsewhere (the username) with the whole profile: every
// container shows it, as after a save.
struct ProfileChangedEvent : ProfileEvent {
    explicit ProfileChangedEvent(User changed) : user(std::move(changed)) {}
    User user;
};

struct ProfileInitial {};
struct ProfileLoading {
    std::optional<User> cached;  // the profile kept from an earlier fetch, shown while this one runs
};
struct ProfileLoaded {
    User user;
};
struct ProfileError {
    QString message;
    std::optional<User> cached;  // the profile kept from an earlier fetch, shown offline
};
struct ProfileSaving {};
struct ProfileSaved {};
struct ProfileSaveError {
    QString message;
};

using ProfileState = std::variant<ProfileInitial, ProfileLoading, ProfileLoaded, ProfileError, ProfileSaving,
                                  ProfileSaved, ProfileSaveError>;

// The signed-in user's own profile for one screen: loads it from the server and saves edits.
// A save runs only from a loaded profile; whatever happens, it ends in ProfileLoaded again (the
// server's copy after a success, the unchanged profile after a failure). A save made through
// another container replaces the profile shown here as soon as the server answers it.
class ProfileBloc : public Bloc<ProfileEvent, ProfileState> {
public:
    explicit ProfileBloc(std::shared_ptr<GetProfileUsecase> usecase);

    // The user of a loaded state, else nothing.
    static const User* loadedUser(const ProfileState& state);
    // The profile a screen shows: the loaded one, else the kept one under a running or failed load.
    static const User* shownUser(const ProfileState& state);

private:
    struct ProfileSavedEvent : ProfileEvent {
        explicit ProfileSavedEvent(User saved) : user(std::move(saved)) {}
        User user;
    };

    QCoro::Task<> onLoadProfile(LoadProfileEvent event);
    QCoro::Task<> onSaveProfile(SaveProfileEvent event);
    QCoro::Task<> onProfileSaved(ProfileSavedEvent event);
    QCoro::Task<> onProfileChanged(ProfileChangedEvent event);

    std::shared_ptr<GetProfileUsecase> m_usecase;
};

}  // namespace zelmo
