#pragma once

#include "domain/repositories/user_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class GetProfileUsecase {
public:
    explicit GetProfileUsecase(std::shared_ptr<UserRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<User> getUserProfile() { return m_repository->getCurrentUser(); }
    QCoro::Task<User> updateUserProfile(User user) { return m_repository->updateUser(user); }
    QCoro::Task<std::optional<User>> getCachedProfile() { return m_repository->getCachedUser(); }

private:
    std::shared_ptr<UserRepository> m_repository;
};
}  // namespace zelmo
