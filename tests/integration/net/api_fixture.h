#pragma once
// The real client against the stand-in server on 127.0.0.1, with in-memory platform fakes.

#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"
#include "data/datasources/api_data_source.h"
#include "dev_server.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

namespace zelmo::test {

class ApiAgainstDevServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto package = std::make_shared<FakePackageInfo>();
        package->versionText = QStringLiteral("1.2.3");
        package->build = QStringLiteral("7");
        registerAppInfo(std::make_shared<FakeDeviceInfo>(), package);
        ASSERT_TRUE(server.start(0)) << server.lastError().toStdString();
        qputenv("ZELMO_SERVER_URL", server.origin().toUtf8());
    }
    void TearDown() override { qunsetenv("ZELMO_SERVER_URL"); }

    void signIn(const char* email = "alice@zelmo.test", const char* password = "alice-pass-1")
    {
        awaitTask(api.login(QString::fromLatin1(email), QString::fromLatin1(password)));
        server.clearRequests();
    }

    RecordedRequest last() const { return server.requests().last(); }
    Json lastBody() const { return Json::parse(last().body.toStdString()); }
    QString lastTarget() const { return last().method + QLatin1Char(' ') + last().rawPath; }


    FakePlatform platform;
    DevServer server;
    ApiDataSource api{HttpClient::create()};
};

}  // namespace zelmo::test
