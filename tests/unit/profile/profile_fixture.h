#pragma once

#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "domain/repositories/user_repository.h"
#include "domain/usecases/get_profile_usecase.h"
#include "presentation/bloc/profile/profile_bloc.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zelmo::test {

// The signed-in user's profile on a scripted server: loads and saves succeed or fail on demand;
// a gate holds saves open.
class FakeUserRepository : public UserRepository {
public:
    User current;
    QString loadError;  // a load fails with this text when set
    QString saveError;  // a save fails with this text when set
    std::vector<User> sent;
    std::shared_ptr<Completer<bool>> saveGate;
    std::optional<User> cached;  // the profile kept from an earlier fetch
    int loads = 0;

    QCoro::Task<std::optional<User>> getCachedUser() override
    {
        std::optional<User> copy = cached;
        co_return copy;
    }

    QCoro::Task<User> getCurrentUser() override
    {
        ++loads;
        if (!loadError.isEmpty())
            throw AppException(loadError);
        User copy = current;
        co_return copy;
    }
    QCoro::Task<User> updateUser(User user) override
    {
        sent.push_back(user);
        std::shared_ptr<Completer<bool>> gate = saveGate;
        if (gate)
            co_await gate->future();
        if (!saveError.isEmpty())
            throw AppException(saveError);
        current = user;
        co_return user;
    }
};

inline User profileUser()
{
    User::Data d;
    d.id = 7;
    d.email = QStringLiteral("anna@zelmo.test");
    d.name = QStringLiteral("Anna");
    d.username = QStringLiteral("anna");
    d.bio = QStringLiteral("Walks the old town");
    d.avatarEmoji = QStringLiteral("🦊");
    d.avatarColor = QStringLiteral("#1E88E5");
    d.reputationScore = 134;
    d.balance = 250;
    d.language = QStringLiteral("en");
    return User(std::move(d));
}

// Each state a container emits, by name, in order.
inline QString profileStateName(const ProfileState& s)
{
    static const char* names[] = {"Initial", "Loading", "Loaded", "Error", "Saving", "Saved", "SaveError"};
    return QString::fromLatin1(names[s.index()]);
}

struct ProfileBlocHarness {
    std::shared_ptr<FakeUserRepository> repo = std::make_shared<FakeUserRepository>();
    std::shared_ptr<ProfileBloc> bloc = std::make_shared<ProfileBloc>(std::make_shared<GetProfileUsecase>(repo));
    QStringList seen;
    std::vector<ProfileState> states;
    Subscription sub = bloc->listen([this](const ProfileState& s) {
        seen << profileStateName(s);
        states.push_back(s);
    });
    ~ProfileBlocHarness() { bloc->close(); }
};

}  // namespace zelmo::test
