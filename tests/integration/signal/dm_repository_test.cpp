// The direct-message repository against the local stand-in server: envelopes addressed to this
// device are decrypted with a real second party's messages, stored, counted and acknowledged.
#include "data/repositories/dm_repository.h"

#include "core/platform/plugin_registry.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/signal/signal_service.h"
#include "data/local/local_database.h"
#include "dev_server.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"
#include "support/signal_peer.h"

#include <gtest/gtest.h>

namespace zelmo::test {
namespace {

constexpr qint64 kMyDeviceRow = 9;
constexpr int32_t kMyDevice = 1;
constexpr qint64 kAlice = 1;  // signed-in user
constexpr qint64 kBob = 2;    // the other member of direct chat 3

class DmRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.lastError().toStdString();
        qputenv("ZELMO_SERVER_URL", server.origin().toUtf8());
        platform.secureStorage->values["jwt_token"] = server.issueToken(kAlice);
        platform.preferences->setInt("signal_device_row_id", kMyDeviceRow);
        awaitTask(db.init());
        Chat::Data chat;
        chat.id = 3;
        chat.type = 4;
        chat.name = QStringLiteral("Direct");
        awaitTask(db.upsertChat(Chat(chat)));
        service = awaitTask(SignalService::instance());
        bob.startSession(publishPreKeys(*service->store, kMyDevice, 100, 1));
        server.clearRequests();
    }
    void TearDown() override
    {
        awaitTask(PersistentSignalStore::wipe());
        db.closeForTesting();
        qunsetenv("ZELMO_SERVER_URL");
    }

    Json envelope(qint64 id, const Json& recipient, const Encrypted& e) const
    {
        return Json{{"id", id}, {"recipient_device_id", recipient}, {"sender_device_id", bob.deviceId()},
                    {"cipher_type", e.type}, {"ciphertext", e.ciphertext.toStdString()}};
    }
    static Json message(const char* id, qint64 sender, const char* type = "text")
    {
        return Json{{"id", id}, {"chat_id", "3"}, {"sender_id", sender}, {"content", ""},
                    {"type", type}, {"sent_at", 1'765'000'000'000}};
    }
    Json payload(const Json& message, Json envelopes) const
    {
        return Json{{"chat_id", 3}, {"message", message}, {"envelopes", std::move(envelopes)}};
    }

    QStringList acks() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            if (r.method == "DELETE" && r.path.startsWith("/api/messages/encrypted/envelopes/"))
                out << r.path.section('/', -1);
        return out;
    }
    QList<Message> stored() { return awaitTask(db.getMessages("3")); }
    qint64 unread() { return awaitTask(db.getChatById(3))->unreadCount(); }

    FakePlatform platform;
    DevServer server;
    LocalDatabase db;
    std::shared_ptr<SignalService> service;
    SignalPeer bob{kBob, 4};
    DmRepository repo{std::make_shared<ApiDataSource>(HttpClient::create()), db};
};

TEST_F(DmRepositoryTest, DecryptsTheEnvelopeForThisDeviceStoresCountsAndAcknowledges)
{
    const Encrypted forOther = bob.encrypt("not for us");
    const Encrypted forUs = bob.encrypt("Hello Alice");
    awaitTask(repo.handleSocketPayload(
        payload(message("m1", kBob, "image"), {envelope(70, 7, forOther), envelope(71, kMyDeviceRow, forUs)})));

    const auto messages = stored();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].content(), "Hello Alice");
    EXPECT_EQ(messages[0].type(), MessageType::text);
    EXPECT_EQ(messages[0].senderId(), kBob);
    EXPECT_EQ(awaitTask(db.getChatById(3))->lastMessage(), "Hello Alice");
    EXPECT_EQ(unread(), 1);
    EXPECT_EQ(acks(), QStringList{"71"});
}
