/*
 * Common ground for the API tests: sets the app version before each test, signs in on request and
 * returns the newest recorded request whole, as parsed JSON or as "METHOD path".
 */
#pragma once
// The real client against the stand-in server on 127.0.0.1, with in-memory platform fakes.

#include "data/datasources/api_data_source.h"
#include "support/await_task.h"
#include "support/failure_of.h"
#include "support/stand_in_server.h"

#include <gtest/gtest.h>

namespace zelmo::test {

class ApiAgainstDevServer : public StandInServerTest {
protected:
    void SetUp() override
    {
        platform.package->versionText = QStringLiteral("1.2.3");
        platform.package->build = QStringLiteral("7");
    }

    void signIn(const char* email = "alice@zelmo.test", const char* password = "alice-pass-1")
    {
        awaitTask(api.login(QString::fromLatin1(email), QString::fromLatin1(password)));
        server.clearRequests();
    }

    // Needs a recorded request, so it cannot be used right after signIn(), which clears the list.
    RecordedRequest last() const { return server.requests().last(); }
    Json lastBody() const { return Json::parse(last().body.toStdString()); }
    QString lastTarget() const { return last().method + QLatin1Char(' ') + last().rawPath; }

    ApiDataSource api{HttpClient::create(), platform.api()};
};

}  // namespace zelmo::test
