/*
 * Checks the Signal store that keeps its identity in the platform's secure storage and its keys,
 * sessions and trusted identities in an SQLite file. Each test opens the store over the fixture's
 * fake platform, and opening again over the same platform shows what was kept. To see or damage
 * what is stored, the tests also edit the secure values directly or open a second connection to
 * the database file.
 */
#include "signal_fixture.h"

#include "data/local/sqlite/database.h"
#include "data/local/sqlite/sql_error.h"
#include "support/signal_peer.h"

#include <signal/curve.h>
#include <signal/ratchet.h>

#include <QFileInfo>

#include <sys/stat.h>

namespace zelmo::test {
namespace {

using Store = PersistentSignalStore;

// The serialised public key lets two stores be compared by bytes, without touching the private
// half.
QByteArray identityPublic(const Store& s)
{
    SignalBuffer b;
    checkSignal(ec_public_key_serialize(b.out(), ratchet_identity_key_pair_get_public(s.getIdentityKeyPair())));
    return b.toByteArray();
}

// The mask drops the file type bits of st_mode and leaves the permissions, so the result can be
// compared with 0600 or 0700.
int modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

class PersistentSignalStoreTest : public SignalFixture {};

TEST_F(PersistentSignalStoreTest, FirstOpenCreatesIdentityAndPrivateSchemaSecondOpenReadsItBack)
{
    auto first = open();
    // A reference to the live map, so it also shows what the second open writes.
    const auto& secure = platform.secureStorage->values;
    ASSERT_TRUE(secure.contains("signal_identity_keypair"));
    const QString deviceId = secure.value("signal_device_id");
    // A UUID in text form has 32 hex digits and 4 dashes. The version digit comes after 8 digits,
    // a dash, 4 digits and a dash, which is index 14.
    EXPECT_EQ(deviceId.size(), 36);
    EXPECT_EQ(deviceId.at(14), QLatin1Char('4'));  // version-4 UUID
    const uint32_t reg = first->getLocalRegistrationId();
    EXPECT_GE(reg, 1u);
    EXPECT_LE(reg, 16380u);
    EXPECT_EQ(secure.value("signal_registration_id"), QString::number(reg));

    const QString path = Store::databasePath(platform.signalStorage());
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);

    auto db = sql::Database::open(path);
    EXPECT_EQ(db->userVersion(), 1);
    const auto columns = [&](const QString& table) {
        QStringList out;
        for (const auto& row : db->query("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)", {table}))
            out << QStringLiteral("%1 %2%3%4")
                       .arg(row["name"].toString(), row["type"].toString(),
                            row["notnull"].toInt() ? QStringLiteral(" NOT NULL") : QString(),
                            row["pk"].toInt() ? QStringLiteral(" PRIMARY KEY") : QString());
        return out.join(", ");
    };
    EXPECT_EQ(columns("prekeys"), "id INTEGER PRIMARY KEY, record BLOB NOT NULL");
    EXPECT_EQ(columns("signed_prekeys"), "id INTEGER PRIMARY KEY, record BLOB NOT NULL");
    EXPECT_EQ(columns("sessions"), "address TEXT PRIMARY KEY, record BLOB NOT NULL");
    EXPECT_EQ(columns("trusted_identities"), "address TEXT PRIMARY KEY, identity_key BLOB NOT NULL");
    db.reset();

    // This one is a copy, so the comparison after the second open proves that nothing was
    // regenerated or rewritten.
    const auto before = secure;
    auto second = open();
    EXPECT_EQ(secure, before);
    EXPECT_EQ(identityPublic(*second), identityPublic(*first));
    EXPECT_EQ(second->getLocalRegistrationId(), reg);
}

TEST_F(PersistentSignalStoreTest, MissingRegistrationIdRegeneratesTheKeyPairToo)
{
    const QByteArray oldKey = identityPublic(*open());
    const QString oldDevice = platform.secureStorage->values.value("signal_device_id");
    // The registration id and the key pair count as one identity: when either is gone, both are
    // made anew. The device id is not part of it and stays.
    platform.secureStorage->values.remove("signal_registration_id");
    auto reopened = open();
    EXPECT_NE(identityPublic(*reopened), oldKey);
    EXPECT_EQ(platform.secureStorage->values.value("signal_registration_id"),
              QString::number(reopened->getLocalRegistrationId()));
    EXPECT_EQ(platform.secureStorage->values.value("signal_device_id"), oldDevice);
}

TEST_F(PersistentSignalStoreTest, CorruptStoredIdentityFailsOpen)
{
    open();
    const auto good = platform.secureStorage->values;
    // The second value is valid base64 but holds no key pair. The last one is a number, but
    // 99999999999 is beyond the 32 bits of a registration id.
    const QList<QPair<QString, QString>> corruptions = {
        {"signal_identity_keypair", "not base64!"},
        {"signal_identity_keypair", QString::fromLatin1(QByteArray("garbage").toBase64())},
        {"signal_registration_id", "12a"},
        {"signal_registration_id", "-5"},
        {"signal_registration_id", "99999999999"},
    };
    for (const auto& [key, value] : corruptions) {
        // Starts each case from the intact values, so that only one entry is damaged at a time.
        platform.secureStorage->values = good;
        platform.secureStorage->values[key] = value;
        // A damaged value is an error, unlike a missing one: replacing it silently would change
        // the user's identity.
        EXPECT_THROW(open(), std::exception) << key.toStdString() << "=" << value.toStdString();
        EXPECT_EQ(platform.secureStorage->values.value(key), value) << "left as it was";
    }
}

TEST_F(PersistentSignalStoreTest, TrustOnFirstUse)
{
    auto store = open();
    // Two peers with the same address but different identity keys, as when the other side has made
    // new keys.
    SignalPeer a(42, 3), b(42, 3);
    const auto pub = [](const SignalPeer& p) {
        SignalBuffer buf;
        checkSignal(ec_public_key_serialize(buf.out(), ratchet_identity_key_pair_get_public(p.identity.get())));
        return buf.toByteArray();
    };
    const SignalAddress addr{"42", 3};
    EXPECT_EQ(addr.key(), "42:3");

    // Nothing is stored for this address yet, so the first key seen is trusted. A missing key is
    // not trusted even then.
    EXPECT_TRUE(store->isTrustedIdentity(addr, pub(a)));
    EXPECT_FALSE(store->isTrustedIdentity(addr, std::nullopt));
    EXPECT_FALSE(store->saveIdentity(addr, std::nullopt));
    // The result tells whether an identity was already stored and not whether the save worked, so
    // the first save returns false.
    EXPECT_FALSE(store->saveIdentity(addr, pub(a)));
    EXPECT_TRUE(store->saveIdentity(addr, pub(a)));  // existed before, even with the same key
    EXPECT_TRUE(store->isTrustedIdentity(addr, pub(a)));
    EXPECT_FALSE(store->isTrustedIdentity(addr, pub(b)));
    // Trust is kept per device: the address "42:4" has no stored key yet, so the other key is
    // accepted there.
    EXPECT_TRUE(store->isTrustedIdentity(SignalAddress{"42", 4}, pub(b)));
}

TEST_F(PersistentSignalStoreTest, SessionsAndPreKeys)
{
    auto store = open();
    const SignalAddress addr{"7", 1};
    EXPECT_EQ(store->loadSession(addr), std::nullopt);
    EXPECT_FALSE(store->containsSession(addr));
    store->storeSession(addr, "record-1");
    store->storeSession(SignalAddress{"7", 2}, "record-2");
    // The name "70" begins with "7". Reading or deleting the sessions of "7" must match the whole
    // name, or "70:1" would be caught too.
    store->storeSession(SignalAddress{"70", 1}, "other");
    EXPECT_EQ(store->loadSession(addr), QByteArray("record-1"));
    EXPECT_TRUE(store->containsSession(addr));
    EXPECT_EQ(store->subDeviceSessions("7"), (QList<int32_t>{1, 2}));
    EXPECT_EQ(store->deleteAllSessions("7"), 2);
    EXPECT_TRUE(store->containsSession(SignalAddress{"70", 1}));

    // Written as try and catch because both the code and the message are checked; ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        store->loadPreKey(7);
        ADD_FAILURE() << "missing pre-key loaded";
    } catch (const SignalProtocolException& e) {
        EXPECT_EQ(e.code(), SG_ERR_INVALID_KEY_ID);
        EXPECT_EQ(e.message(), "No prekey with id 7");
    }
    try {
        store->loadSignedPreKey(9);
        ADD_FAILURE() << "missing signed pre-key loaded";
    } catch (const SignalProtocolException& e) {
        EXPECT_EQ(e.code(), SG_ERR_INVALID_KEY_ID);
        EXPECT_EQ(e.message(), "No signed prekey 9");
    }
    store->storePreKey(7, "pk");
    EXPECT_EQ(store->loadPreKey(7), "pk");
    store->removePreKey(7);
    EXPECT_FALSE(store->containsPreKey(7));
}

TEST_F(PersistentSignalStoreTest, StoredValueThatIsNotBytesFailsTheOperation)
{
    auto store = open();
    // A second connection to the same file plants rows that the store's own methods, which take
    // bytes, would not write.
    auto db = sql::Database::open(Store::databasePath(platform.signalStorage()));
    // A BLOB column in SQLite does not convert what is put in, so the text here and the number
    // below keep their own types.
    db->execute("INSERT INTO sessions (address, record) VALUES ('5:1', 'text, not a blob')");
    db->execute("INSERT INTO trusted_identities (address, identity_key) VALUES ('5:1', 12)");
    EXPECT_THROW(store->loadSession(SignalAddress{"5", 1}), AppException);
    EXPECT_THROW(store->isTrustedIdentity(SignalAddress{"5", 1}, QByteArray("k")), AppException);
}

TEST_F(PersistentSignalStoreTest, WipeRemovesIdentityAndDatabaseButNotTheDeviceRowId)
{
    auto store = open();
    const QByteArray oldKey = identityPublic(*store);
    store->storePreKey(1, "pk");
    // The row id sits in the preferences and not in the secure storage, so the wipe has something
    // it must leave alone.
    platform.preferences->setInt("signal_device_row_id", 9);

    // The wipe works on the platform's storage and not on a store object, and it runs here while a
    // store is still open.
    awaitTask(Store::wipe(platform.signalStorage()));
    EXPECT_TRUE(platform.secureStorage->values.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Store::databasePath(platform.signalStorage())));
    EXPECT_EQ(platform.preferences->getInt("signal_device_row_id"), 9);
    // The store opened before the wipe is closed rather than writing into a deleted file.
    EXPECT_THROW(store->containsPreKey(1), AppException);

    auto fresh = open();
    // Opening after the wipe is a first open again: it makes a new identity and an empty database.
    EXPECT_NE(identityPublic(*fresh), oldKey);
    EXPECT_FALSE(fresh->containsPreKey(1));
}

}  // namespace
}  // namespace zelmo::test
