// Secrets in a real keychain daemon on a session bus of the test's own: what one storage object
// keeps in memory never differs from what the keychain holds.
#include "keychain_secure_storage.h"

#include "support/await_task.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;

namespace {

// A session bus with an unlocked keychain on it.
class KeychainOnPrivateBus {
public:
    KeychainOnPrivateBus()
    {
        // The keychain library's bus connection ends the process with SIGTERM when the bus goes
        // away, so the bus outlives this process: a watcher stops it once the process has ended.
        const QString busFile = m_home.filePath(QStringLiteral("bus"));
        const QString watcher =
            QStringLiteral("dbus-daemon --session --nofork --nopidfile --print-address=1 >\"$1\" & b=$!; "
                           "while kill -0 \"$2\" 2>/dev/null; do sleep 0.2; done; kill $b");
        if (!QProcess::startDetached(QStringLiteral("sh"),
                                     {QStringLiteral("-c"), watcher, QStringLiteral("sh"), busFile,
                                      QString::number(QCoreApplication::applicationPid())}))
            return;
        QFile bus(busFile);
        if (!test::waitUntil([&] { return bus.size() > 0; }, 5000) || !bus.open(QIODevice::ReadOnly))
            return;
        m_address = QString::fromUtf8(bus.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        m_keyring.setProcessEnvironment(env);
        m_keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000))
            return;
        m_keyring.write("test-keyring-password\n");
        m_keyring.closeWriteChannel();
        // The unlocked login collection exists once the daemon has written its file.
        const QString loginKeyring = m_home.filePath(QStringLiteral("keyrings/login.keyring"));
        if (!test::waitUntil([&] { return QFileInfo::exists(loginKeyring); }, 10000))
            return;
        // The keychain library connects to the session bus named here on its first call.
        m_previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        m_ready = true;
    }
    ~KeychainOnPrivateBus()
    {
        if (m_ready && m_previousBus.isNull())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else if (m_ready)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousBus);
        m_keyring.terminate();
        if (!m_keyring.waitForFinished(3000))
            m_keyring.kill();
        m_keyring.waitForFinished(3000);
    }
    bool ready() const { return m_ready; }

private:
    QTemporaryDir m_home;
    QProcess m_keyring;
    QString m_address;
    QByteArray m_previousBus;
    bool m_ready = false;
};

std::optional<QString> readFresh(const QString& service, const QString& key)
{
    KeychainSecureStorage other(service);
    return awaitTask(other.read(key));
}

}  // namespace

TEST(KeychainSecureStorage, WhatItKeepsInMemoryFollowsEveryWriteAndRemoveAndReadsAtOnceShareOne)
{
    KeychainOnPrivateBus keychain;
    ASSERT_TRUE(keychain.ready()) << "dbus-daemon or gnome-keyring-daemon did not start";
    const QString service = QStringLiteral("zelmo-test");
    const QString key = QStringLiteral("jwt_token");
    KeychainSecureStorage storage(service);

    EXPECT_EQ(awaitTask(storage.read(key)), std::nullopt);
    awaitTask(storage.write(key, QStringLiteral("first")));
    EXPECT_EQ(awaitTask(storage.read(key)), QStringLiteral("first"));
    EXPECT_EQ(readFresh(service, key), QStringLiteral("first")) << "the write reached the keychain";

    awaitTask(storage.remove(key));
    EXPECT_EQ(awaitTask(storage.read(key)), std::nullopt);
    EXPECT_EQ(readFresh(service, key), std::nullopt) << "the remove reached the keychain";

    // Reads at once share one answer; a write that starts meanwhile is what stays.
    awaitTask(storage.write(key, QStringLiteral("stored")));
    KeychainSecureStorage other(service);
    auto first = other.read(key);
    auto second = other.read(key);  // waits for the first one's answer
    auto write = other.write(key, QStringLiteral("newer"));
    EXPECT_EQ(awaitTask(std::move(first)), QStringLiteral("stored"));
    EXPECT_EQ(awaitTask(std::move(second)), QStringLiteral("stored"));
    awaitTask(std::move(write));
    EXPECT_EQ(awaitTask(other.read(key)), QStringLiteral("newer")) << "the reads' older answer is not kept";
    EXPECT_EQ(readFresh(service, key), QStringLiteral("newer"));
}
