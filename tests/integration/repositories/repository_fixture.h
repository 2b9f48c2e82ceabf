#pragma once

#include "data/datasources/api_data_source.h"
#include "dev_server.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelmo::test {

// The client's repositories against the stand-in server, with the stored sign-in in fakes.
class RepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        qputenv("ZELMO_SERVER_URL", server.origin().toUtf8());
    }
    void TearDown() override { qunsetenv("ZELMO_SERVER_URL"); }

    void storeToken(const QString& token) { platform.secureStorage->values.insert(QStringLiteral("jwt_token"), token); }
    std::optional<QString> storedToken() const
    {
        const auto& values = platform.secureStorage->values;
        return values.contains(QStringLiteral("jwt_token")) ? std::optional(values.value(QStringLiteral("jwt_token")))
                                                            : std::nullopt;
    }
    bool hasCachedUser() const { return platform.preferences->values.contains(QStringLiteral("cached_user")); }

    QList<RecordedRequest> requestsTo(const QString& path) const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : server.requests())
            if (r.path == path)
                out.append(r);
        return out;
    }

    FakePlatform platform;
    DevServer server;
    std::shared_ptr<ApiDataSource> api = std::make_shared<ApiDataSource>(HttpClient::create());
};

}  // namespace zelmo::test
