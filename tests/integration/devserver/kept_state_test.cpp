// The program's data folder: a restarted server keeps sessions and everything done, a reset brings
// the seed back; and the seed's paths that need the server's help (confirmation links, closed
// chats, the update manifest).
#include "devserver_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zelmo::test {
namespace {

using DevServerKeptState = DevServerTest;

// A second server on the folder, as a restarted program would be.
struct Restarted {
    DevServer server;
    explicit Restarted(const QString& dir, bool reset = false)
    {
        // The folder is set before start(), since start() is the call that fails on a damaged
        // saved file, with the reason in lastError().
        server.setDataDir(dir, reset);
        EXPECT_TRUE(server.start()) << server.lastError().toStdString();
    }
};

TEST_F(DevServerKeptState, ARestartKeepsSessionsAndChangesAndAResetBringsTheSeedBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A subfolder that does not exist yet, so its permissions, checked below, come from the server
    // and not from QTemporaryDir.
    const QString data = dir.filePath(QStringLiteral("data"));
    QString token;
    qint64 chatId = 0;
    {
        // The braces matter: the server is destroyed at the end of its block, before the files are
        // inspected and before the next server opens the same folder.
        Restarted first(data);
        EXPECT_FALSE(first.server.restoredSavedState());
        // Sends call() to this server instead of the fixture's. It must be set again for each
        // server started here, or requests would go to one that is gone.
        target = first.server.origin();
        token =
            QString::fromStdString(call("POST", "/auth/register", {},
                                        Json{{"email", "erin@zelmo.test"}, {"password", "erin-pass"}, {"name", "Erin"}})
                                       .json["data"]["token"]
                                       .get<std::string>());
        // Made as Alice through a token issued directly. This chat is what takes her balance from
        // 500 to the 499 checked after the restart.
        const auto created = call("POST", "/chats", first.server.issueToken(1),
                                  Json{{"name", "Kept"},
                                       {"color", "#123456"},
                                       {"type", 0},
                                       {"latitude", 52.4512},
                                       {"longitude", 13.2512},
                                       {"icon", "chat"}});
        ASSERT_EQ(created.status, 201) << created.body.toStdString();
        chatId = created.json["data"]["id"];
        // Erin joins so that a membership is among the things to be kept; the second server must
        // then report her role as member.
        ASSERT_EQ(call("POST", QStringLiteral("/chats/%1/join").arg(chatId), token).status, 200);
    }
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // The mask holds the six group and other bits, so one of them being set is enough to fail. The
    // owner's bits are not checked.
    EXPECT_FALSE(QFile::permissions(QDir(data).filePath(QStringLiteral("state.json"))) & others)
        << "sign-in tokens and password hashes stay private";
    EXPECT_FALSE(QFile::permissions(data) & others);
    {
        Restarted second(data);
        EXPECT_TRUE(second.server.restoredSavedState());
        target = second.server.origin();
        const auto me = call("GET", "/users/me", token);
        // The token was given out by the first server and is used unchanged on the second, so the
        // session itself must have been saved, not just the account.
        ASSERT_EQ(me.status, 200) << "the session survived";
        EXPECT_EQ(me.json["data"]["name"], "Erin");
        const Json kept = call("GET", QStringLiteral("/chats/%1").arg(chatId), token).json["data"];
        EXPECT_EQ(kept["chat"]["name"], "Kept");
        EXPECT_EQ(kept["actions"]["role"], "member");
        // Read before the next chat is made, since making one lowered the balance in the first
        // run.
        EXPECT_EQ(second.server.balanceOf(1), 499);
        // New ids do not reuse kept ones.
        const auto another = call("POST", "/chats", second.server.issueToken(1),
                                  Json{{"name", "Next"},
                                       {"color", "#123456"},
                                       {"type", 0},
                                       {"latitude", 52.4712},
                                       {"longitude", 13.2512},
                                       {"icon", "chat"}});
        // If the id counter began again from the seed, the new chat could take the id of a kept
        // one.
        EXPECT_GT(another.json["data"]["id"].get<qint64>(), chatId);
    }
    {
        // The reset has to drop both things at once: Erin's token is refused with 401, and Alice's
        // balance is back at 500, not 499.
        Restarted reset(data, true);
        EXPECT_FALSE(reset.server.restoredSavedState());
        target = reset.server.origin();
        EXPECT_EQ(call("GET", "/users/me", token).status, 401);
        EXPECT_EQ(reset.server.balanceOf(1), 500);
    }
    // A damaged file is refused with a way out, not silently replaced.
    {
        // Written once the last server on the folder is gone, so none can save over it. The text
        // breaks off before the closing brace and is therefore not valid JSON.
        QFile f(QDir(data).filePath(QStringLiteral("state.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{\"version\": 1, \"accounts\": 3");
    }
    // A bare DevServer, because the constructor of Restarted expects start() to succeed and would
    // itself report a failure here.
    DevServer broken;
    broken.setDataDir(data);
    EXPECT_FALSE(broken.start());
    EXPECT_TRUE(broken.lastError().contains(QStringLiteral("--reset"))) << broken.lastError().toStdString();
}

TEST_F(DevServerKeptState, TheConfirmationLinkConfirmsTheAddress)
{
    const auto registered = call("POST", "/auth/register", {},
                                 Json{{"email", "fay@zelmo.test"}, {"password", "fay-pass"}, {"name", "Fay"}});
    ASSERT_EQ(registered.status, 200);
    const QString token = QString::fromStdString(registered.json["data"]["token"].get<std::string>());
    const qint64 id = registered.json["data"]["user"]["id"];
    EXPECT_EQ(registered.json["data"]["user"]["email_verified"], false);
    // The link is asked of the server directly, so the test needs no mailbox. The user id selects
    // whose link it is.
    const QString link = server.verificationLink(id);
    ASSERT_TRUE(link.startsWith(server.origin() + QStringLiteral("/verify-email?token="))) << link.toStdString();

    // Fetches a complete URL as a browser would: no token is sent, and call() would not do because
    // it puts an origin and /api in front of the path.
    auto open = [&](const QString& url) {
        QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    };
    // The altered link is tried first, while the real one is still unused. It must neither confirm
    // the address nor use up the real link, which has to work two lines on.
    EXPECT_EQ(open(link + QStringLiteral("x")), 404);
    EXPECT_EQ(call("GET", "/users/me", token).json["data"]["email_verified"], false);
    EXPECT_EQ(open(link), 200);
    EXPECT_EQ(call("GET", "/users/me", token).json["data"]["email_verified"], true);
    EXPECT_EQ(open(link), 404) << "a link works once";

    // Dave (unconfirmed in the seed) asks for a new link.
    ASSERT_EQ(call("POST", "/auth/resend-verification", dave()).status, 200);
    // User 4 is Dave. His link is read after the request for a new one, so it is the fresh link
    // that gets opened.
    EXPECT_EQ(open(server.verificationLink(4)), 200);
    EXPECT_EQ(call("GET", "/users/me", dave()).json["data"]["email_verified"], true);
}

TEST_F(DevServerKeptState, AnInvitationOnlyChatHasGuestsWhoMayNotJoin)
{
    // this-> reaches the fixture's method, which the local variable of the same name hides.
    const QString dave = this->dave();
    const auto seen = call("GET", "/routing/chat/gardenclub", dave);
    ASSERT_EQ(seen.status, 200);
    EXPECT_EQ(seen.json["data"]["actions"]["role"], "guest");
    // Dave can look at the chat but neither join nor write. Together with the open chat at the
    // end, this shows that can_join depends on the chat and not on the guest role alone.
    EXPECT_EQ(seen.json["data"]["actions"]["can_join"], false);
    EXPECT_EQ(seen.json["data"]["actions"]["can_write"], false);
    // Joins despite can_join being false: the flag informs the client, and the server has to
    // refuse on its own.
    const auto join = call("POST", "/routing/chat/gardenclub/join", dave);
    EXPECT_EQ(join.status, 403);
    EXPECT_EQ(join.error(), "This chat takes new members by invitation only");
    // Old Town stays open to the same guest.
    EXPECT_EQ(call("GET", "/chats/1", dave).json["data"]["actions"]["can_join"], true);
}

TEST_F(DevServerKeptState, TheUpdateManifestNamesInstallersOnThisServer)
{
    // Fetched through nam because the manifest lies outside /api. No token is sent, so it has to
    // be readable without signing in.
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(server.origin() + QStringLiteral("/downloads/versions.json"))));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // Unlike call(), this parse throws on bad JSON, which fails the test at once.
    const Json manifest = Json::parse(body.constBegin(), body.constEnd());
    const QString url = QString::fromStdString(manifest["platforms"]["linux"]["url"].get<std::string>());
    // An ASSERT, so a URL that leads elsewhere ends the test before the next step would fetch it.
    // It keeps the download on the local server.
    ASSERT_TRUE(url.startsWith(server.origin() + QStringLiteral("/downloads/"))) << url.toStdString();
    QNetworkReply* installer = nam.get(QNetworkRequest(QUrl(url)));
    ASSERT_TRUE(waitUntil([&] { return installer->isFinished(); }));
    // The status alone is checked: the named installer must exist, whatever its content.
    EXPECT_EQ(installer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    installer->deleteLater();
}

}  // namespace
}  // namespace zelmo::test
