#pragma once
// The stand-in server started in-process for one test, with the platform fakes around it.

#include "dev_server.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelmo::test {

// Each test gets its own stand-in server on 127.0.0.1 at a free port, loaded with the seed data,
// fresh platform fakes (secure storage, preferences, and a temporary directory that holds the
// store's file), and the client pointed at the server (ZELMO_SERVER_URL) until the test ends.
//
// The server starts in the constructor, so it runs before any member of a derived fixture is
// built and stops after the last one is gone; a server that cannot start fails the test before
// its SetUp.
class StandInServerTest : public ::testing::Test {
protected:
    StandInServerTest();
    ~StandInServerTest() override;

    // Stores a fresh token of a seeded user as the signed-in one.
    void signIn(qint64 userId);

    // Map tiles come from the server for the rest of the test (ZELMO_TILE_HOST).
    void serveTiles();
    // Points the client (REST, socket and, after serveTiles, tiles) at another origin for the
    // rest of the test; unusedOrigin() stands for a server that is gone.
    void pointClientAt(const QString& origin);
    // An origin on 127.0.0.1 where nothing listens.
    static QString unusedOrigin();

    // Requests the server received for this path (decoded, e.g. "/api/chats"), in order.
    QList<RecordedRequest> requestsTo(const QString& path) const;
    // How many of them had this method.
    int requestsTo(const QString& method, const QString& path) const;
    // The last of them with this method.
    std::optional<RecordedRequest> lastRequest(const QString& method, const QString& path) const;

    FakePlatform platform;
    DevServer server;

private:
    QString m_origin;
    bool m_tiles = false;
};

}  // namespace zelmo::test
