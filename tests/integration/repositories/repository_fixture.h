/*
 * Joins a real data source to the fake platform stores and lets tests seed and inspect the stored
 * sign-in directly, without going through the repository under test.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "support/stand_in_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelmo::test {

// The client's repositories against the stand-in server, with the stored sign-in in fakes.
class RepositoryTest : public StandInServerTest {
protected:
    void storeToken(const QString& token) { platform.secureStorage->values.insert(QStringLiteral("jwt_token"), token); }
    // Looks the key up first, so that a removed token (nullopt) differs from one stored as empty
    // text.
    std::optional<QString> storedToken() const
    {
        const auto& values = platform.secureStorage->values;
        return values.contains(QStringLiteral("jwt_token")) ? std::optional(values.value(QStringLiteral("jwt_token")))
                                                            : std::nullopt;
    }
    bool hasCachedUser() const { return platform.preferences->values.contains(QStringLiteral("cached_user")); }

    // Built with the fixture object, before the members of a derived fixture, which can therefore
    // initialise their repository from it.
    std::shared_ptr<ApiDataSource> api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
};

}  // namespace zelmo::test
