/*
 * Reads and saves the signed-in user's profile through a shared repository. The broadcast of saved
 * profiles lives in that repository, so use cases built on the same one reach the same
 * subscribers.
 */
#pragma once

#include "domain/repositories/user_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class GetProfileUsecase {
public:
    explicit GetProfileUsecase(std::shared_ptr<UserRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<User> getUserProfile() { return m_repository->getCurrentUser(); }
    // Completes with the server's copy, which is also published on savedProfiles().
    QCoro::Task<User> updateUserProfile(User user) { return saveAndPublish(m_repository, std::move(user)); }
    QCoro::Task<std::optional<User>> getCachedProfile() { return m_repository->getCachedUser(); }
    Broadcast<User>& savedProfiles() { return m_repository->savedProfiles(); }

private:
    // Static, with the repository held in its own frame, so it stays valid if the use case is
    // destroyed during the save.
    static QCoro::Task<User> saveAndPublish(std::shared_ptr<UserRepository> repository, User user)
    {
        User saved = co_await repository->updateUser(std::move(user));
        // An exception from updateUser leaves at the co_await above, so a failed save publishes
        // nothing.
        repository->savedProfiles().publish(saved);
        co_return saved;
    }

    std::shared_ptr<UserRepository> m_repository;
};
}  // namespace zelmo
