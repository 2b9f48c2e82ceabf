/*
 * Keeps a device's Signal state: identity key pair, registration id and device id in secure
 * storage, and pre-keys, sessions and peers' identity keys in an SQLite file. open() loads or
 * creates the identity and builds the store, whose constructor installs the callbacks that tie it
 * to the library's store context. An exception parked with fail() is raised again by check() when
 * the library's result comes back. wipe() closes the live stores and deletes secrets and file; a
 * closed store throws on database access.
 */
#include "data/datasources/signal/persistent_signal_store.h"

#include "core/errors/state_error.h"
#include "core/platform/secure_storage.h"
#include "core/platform/sqlite_access.h"
#include "data/datasources/signal/signal_store_callbacks.h"
#include "data/local/sqlite/database.h"

#include <signal/curve.h>
#include <signal/key_helper.h>
#include <signal/ratchet.h>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <limits>

namespace zelmo {

namespace {

// Secure storage is searched by these exact names: after a change to either of the first two,
// open() would miss the saved value and create a new identity.
const QString kIdentityKeyPair = QStringLiteral("signal_identity_keypair");
const QString kRegistrationId = QStringLiteral("signal_registration_id");
const QString kDeviceId = QStringLiteral("signal_device_id");

// Stores alive in this process, so a wipe can close them; all on the event loop's thread.
// Never destroyed: a store held by a static may go after this set at exit.
QSet<PersistentSignalStore*>& liveStores()
{
    static auto* stores = new QSet<PersistentSignalStore*>;
    return *stores;
}

// Goes up at each sweep of wipe(), so a value read earlier and compared later shows whether a wipe
// came in between.
quint64 g_wipeGeneration = 0;

// The primary keys are what make the INSERT OR REPLACE statements below overwrite a record instead
// of adding a second one for the same id or address.
void createSchema(sql::Database& db, int)
{
    db.exec(QStringLiteral("CREATE TABLE prekeys (id INTEGER PRIMARY KEY, record BLOB NOT NULL)"));
    db.exec(QStringLiteral("CREATE TABLE signed_prekeys (id INTEGER PRIMARY KEY, record BLOB NOT NULL)"));
    db.exec(QStringLiteral("CREATE TABLE sessions (address TEXT PRIMARY KEY, record BLOB NOT NULL)"));
    db.exec(QStringLiteral("CREATE TABLE trusted_identities (address TEXT PRIMARY KEY, identity_key BLOB NOT NULL)"));
}

// Decimal text with surrounding white space and an optional sign allowed; the
// registration id must also fit the library's unsigned 32 bits.
uint32_t parseRegistrationId(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    // The text is read as 64 bits so that the range can be checked before narrowing: 4294967295
    // passes, while 4294967296 and -1 are refused instead of wrapping round.
    if (!ok || value < 0 || value > static_cast<qlonglong>(std::numeric_limits<uint32_t>::max()))
        throw AppException(QStringLiteral("Stored Signal registration id is not a valid integer"));
    return static_cast<uint32_t>(value);
}

// Decodes the key and serializes it again, so that keys are compared in the library's own encoding
// and bytes that are not a key are caught.
QByteArray publicKeyBytes(const QByteArray& serialized, signal_context* ctx)
{
    SignalRef<ec_public_key> key;
    checkSignal(curve_decode_point(key.out(), reinterpret_cast<const uint8_t*>(serialized.constData()),
                                   static_cast<size_t>(serialized.size()), ctx));
    SignalBuffer out;
    checkSignal(ec_public_key_serialize(out.out(), key.get()));
    return out.toByteArray();
}

}  // namespace

SignalAddress SignalAddress::from(const signal_protocol_address* address)
{
    // The length comes from name_len, so the name need not end in a NUL.
    return {QString::fromUtf8(address->name, static_cast<qsizetype>(address->name_len)), address->device_id};
}

PersistentSignalStore::PersistentSignalStore(std::shared_ptr<SignalContext> signal,
                                             std::shared_ptr<sql::Database> database,
                                             SignalRef<ratchet_identity_key_pair> keyPair, uint32_t regId)
    : m_signal(std::move(signal)), m_db(std::move(database)), m_identityKeyPair(std::move(keyPair)),
      m_registrationId(regId)
{
    checkSignal(signal_protocol_store_context_create(&m_storeContext, m_signal->get()));
    try {
        installStoreCallbacks(m_storeContext, this);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the context has to be released
        // here.
        signal_protocol_store_context_destroy(m_storeContext);
        throw;
    }
    // Comes last, so a store whose construction failed never enters the set that wipe() walks.
    liveStores().insert(this);
}

PersistentSignalStore::~PersistentSignalStore()
{
    liveStores().remove(this);
    // Members outlive the destructor's body, so the SignalContext held by m_signal still exists
    // while the store context is torn down.
    signal_protocol_store_context_destroy(m_storeContext);
}

QString PersistentSignalStore::databasePath(const SignalStorage& storage)
{
    return QDir(storage.files->databasesPath()).filePath(QStringLiteral("zelmo_signal.db"));
}

std::shared_ptr<sql::Database> PersistentSignalStore::openDb(const SignalStorage& storage)
{
    const QString path = databasePath(storage);
    // Sessions and pre-keys are secrets: the directory is private even if it existed before.
    sql::ensurePrivateDirectory(QFileInfo(path).absolutePath());
    sql::OpenOptions options;
    options.version = 1;
    options.onCreate = createSchema;
    return sql::Database::open(path, options);
}

quint64 PersistentSignalStore::wipeGeneration()
{
    return g_wipeGeneration;
}

QCoro::Task<std::shared_ptr<PersistentSignalStore>> PersistentSignalStore::open(SignalStorage storage)
{
    auto signal = std::make_shared<SignalContext>();
    // Opened before the secrets are touched, so a database that fails to open ends the call before
    // a new identity is written.
    auto database = openDb(storage);

    const std::optional<QString> storedPair = co_await storage.secrets->read(kIdentityKeyPair);
    const std::optional<QString> storedId = co_await storage.secrets->read(kRegistrationId);

    SignalRef<ratchet_identity_key_pair> keyPair;
    uint32_t regId = 0;
    // Both values are needed: if only one is found, a new pair and id are made and replace it. A
    // value that is present but damaged throws instead, so a stored identity is not silently
    // swapped for another.
    if (storedPair && storedId) {
        const auto decoded =
            QByteArray::fromBase64Encoding(storedPair->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw AppException(QStringLiteral("Stored Signal identity is not valid Base64"));
        checkSignal(ratchet_identity_key_pair_deserialize(keyPair.out(),
                                                          reinterpret_cast<const uint8_t*>(decoded.decoded.constData()),
                                                          static_cast<size_t>(decoded.decoded.size()), signal->get()));
        regId = parseRegistrationId(*storedId);
    } else {
        checkSignal(signal_protocol_key_helper_generate_identity_key_pair(keyPair.out(), signal->get()));
        // The 0 asks for the library's short range, 1 to 16380.
        checkSignal(signal_protocol_key_helper_generate_registration_id(&regId, 0, signal->get()));
        SignalBuffer serialized;
        checkSignal(ratchet_identity_key_pair_serialize(serialized.out(), keyPair.get()));
        // If the second write fails, the next open() finds a pair without an id and generates both
        // afresh.
        co_await storage.secrets->write(kIdentityKeyPair, QString::fromLatin1(serialized.toByteArray().toBase64()));
        co_await storage.secrets->write(kRegistrationId, QString::number(regId));
    }

    // Checked apart from the identity, so an identity stored without a device id still gets one,
    // and an existing device id is kept.
    if (!(co_await storage.secrets->read(kDeviceId)))
        co_await storage.secrets->write(kDeviceId, QUuid::createUuid().toString(QUuid::WithoutBraces));

    co_return std::shared_ptr<PersistentSignalStore>(
        new PersistentSignalStore(std::move(signal), std::move(database), std::move(keyPair), regId));
}

QCoro::Task<> PersistentSignalStore::wipe(SignalStorage storage)
{
    // Stores opened before (or while) the wipe runs must not keep using the old identity or file.
    const auto closeAll = [] {
        ++g_wipeGeneration;
        // close() drops the store's database but leaves the set alone, so the loop can walk the
        // live set directly.
        for (PersistentSignalStore* s : liveStores())
            s->close();
    };
    closeAll();
    co_await storage.secrets->remove(kIdentityKeyPair);
    co_await storage.secrets->remove(kRegistrationId);
    co_await storage.secrets->remove(kDeviceId);
    // Other code may have opened a store while the removals above were awaited. Nothing is awaited
    // between this second sweep and the deletion, so no new store can slip in on the event loop's
    // thread.
    closeAll();
    sql::Database::deleteDatabase(databasePath(storage));
}

void PersistentSignalStore::close()
{
    // Gives up only this store's share of the database; the object itself stays valid for whoever
    // holds it, with its identity still in memory.
    m_db.reset();
}

// The queries below reach the connection through here and not through m_db, which turns use after
// a wipe into an exception instead of a null dereference.
sql::Database& PersistentSignalStore::database() const
{
    if (!m_db)
        throw StateError(QStringLiteral("The Signal store was wiped"));
    return *m_db;
}

// C++ exceptions must not unwind through the library's C code, so the error waits here while its
// code travels back as the return value. A second failure before check() replaces the first.
int PersistentSignalStore::fail(std::exception_ptr error, int code)
{
    m_pendingError = std::move(error);
    m_pendingCode = code;
    return code;
}

int PersistentSignalStore::check(int result)
{
    // Taken out and cleared before any return or throw, so an error the library recovered from
    // cannot surface in a later call.
    std::exception_ptr error = m_pendingError;
    const int code = m_pendingCode;
    clearPendingError();
    // Results from zero up are successes and may carry an answer, so they are handed on unchanged.
    if (result >= 0)
        return result;
    // The store's own failure travels as it was raised when the library passed its code on.
    if (error && code == result)
        std::rethrow_exception(error);
    // Reached when the library failed by itself or changed the code: with SG_ERR_UNKNOWN parked
    // and SG_ERR_NOMEM returned, the exception speaks of SG_ERR_NOMEM.
    throw SignalProtocolException(result);
}

// Expects a query with one placeholder and reads its first column. No row gives nullopt, while a
// row holding something other than a blob throws; `column` only names the value in that message.
std::optional<QByteArray> PersistentSignalStore::readBlob(const QString& sql, const QVariant& key, const char* column)
{
    sql::Statement st = database().prepare(sql);
    st.bind(1, key);
    if (!st.step())
        return std::nullopt;
    const QVariant value = st.value(0);
    if (value.typeId() != QMetaType::QByteArray)
        throw AppException(QStringLiteral("Stored Signal %1 is not a byte array").arg(QLatin1String(column)));
    return value.toByteArray();
}

// The result tells whether the address already had a key, even an identical one. Without a key
// nothing is written and a stored one stays.
bool PersistentSignalStore::saveIdentity(const SignalAddress& address, const std::optional<QByteArray>& identityKey)
{
    if (!identityKey)
        return false;
    const QString key = address.key();
    sql::Database& d = database();
    // Has to be asked before the replace below, after which a row is there in either case.
    const bool existed =
        readBlob(QStringLiteral("SELECT identity_key FROM trusted_identities WHERE address = ?"), key, "identity_key")
            .has_value();
    d.prepare(QStringLiteral("INSERT OR REPLACE INTO trusted_identities (address, identity_key) VALUES (?, ?)"))
        .bindAll(key, *identityKey)
        .exec();
    return existed;
}

bool PersistentSignalStore::isTrustedIdentity(const SignalAddress& address,
                                              const std::optional<QByteArray>& identityKey)
{
    if (!identityKey)
        return false;
    const auto stored = readBlob(QStringLiteral("SELECT identity_key FROM trusted_identities WHERE address = ?"),
                                 address.key(), "identity_key");
    // Trust on first use: an address without a stored key is accepted. The key is not recorded
    // here; that is left to saveIdentity().
    if (!stored)
        return true;
    // Once a key is stored, a different one is refused until saveIdentity() replaces it.
    return publicKeyBytes(*stored, signalContext()) == publicKeyBytes(*identityKey, signalContext());
}

std::optional<QByteArray> PersistentSignalStore::loadSession(const SignalAddress& address)
{
    return readBlob(QStringLiteral("SELECT record FROM sessions WHERE address = ?"), address.key(), "record");
}

bool PersistentSignalStore::containsSession(const SignalAddress& address)
{
    // Only the row's presence is tested; the record is neither read nor checked for its type.
    sql::Statement st = database().prepare(QStringLiteral("SELECT 1 FROM sessions WHERE address = ? LIMIT 1"));
    st.bind(1, address.key());
    return st.step();
}

void PersistentSignalStore::storeSession(const SignalAddress& address, const QByteArray& record)
{
    database()
        .prepare(QStringLiteral("INSERT OR REPLACE INTO sessions (address, record) VALUES (?, ?)"))
        .bindAll(address.key(), record)
        .exec();
}

QList<int32_t> PersistentSignalStore::subDeviceSessions(const QString& name)
{
    // The name is matched exactly (no LIKE), so a name holding ':' or '%' cannot widen the match.
    const QString prefix = name + QLatin1Char(':');
    sql::Statement st =
        database().prepare(QStringLiteral("SELECT address FROM sessions WHERE substr(address, 1, length(?1)) = ?1"));
    // ?1 appears twice in the query but is one parameter, so a single bind fills both places.
    st.bind(1, prefix);
    QList<int32_t> ids;
    while (st.step()) {
        bool ok = false;
        // For the name "a1", the address "a1:3" leaves "3" and yields 3. An address "a1:b:3" also
        // starts with "a1:", but its rest "b:3" is no number, so it is skipped.
        const int id = st.text(0).mid(prefix.size()).toInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

bool PersistentSignalStore::deleteSession(const SignalAddress& address)
{
    // The address is the primary key, so at most one row goes, and true means there was a session
    // to delete.
    return database().prepare(QStringLiteral("DELETE FROM sessions WHERE address = ?")).bindAll(address.key()).exec() >
           0;
}

int PersistentSignalStore::deleteAllSessions(const QString& name)
{
    // The ':' added to the name keeps "a1" from matching "a12:3". The result is the number of rows
    // deleted.
    return database()
        .prepare(QStringLiteral("DELETE FROM sessions WHERE substr(address, 1, length(?1)) = ?1"))
        .bindAll(name + QLatin1Char(':'))
        .exec();
}

QByteArray PersistentSignalStore::loadPreKey(uint32_t id)
{
    // Widened to a signed 64-bit value, which holds the whole uint32_t range; 4294967295 would not
    // fit in an int.
    auto record = readBlob(QStringLiteral("SELECT record FROM prekeys WHERE id = ?"),
                           QVariant::fromValue<qlonglong>(id), "record");
    // A missing session is an ordinary empty answer, but a missing pre-key is an error and carries
    // the library's code for an unknown key id.
    if (!record)
        throw SignalProtocolException(SG_ERR_INVALID_KEY_ID, QStringLiteral("No prekey with id %1").arg(id));
    return *record;
}

void PersistentSignalStore::storePreKey(uint32_t id, const QByteArray& record)
{
    database()
        .prepare(QStringLiteral("INSERT OR REPLACE INTO prekeys (id, record) VALUES (?, ?)"))
        .bindAll(id, record)
        .exec();
}

bool PersistentSignalStore::containsPreKey(uint32_t id)
{
    sql::Statement st = database().prepare(QStringLiteral("SELECT 1 FROM prekeys WHERE id = ? LIMIT 1"));
    st.bind(1, id);
    return st.step();
}

void PersistentSignalStore::removePreKey(uint32_t id)
{
    // An id that is not stored deletes no row and raises no error.
    database().prepare(QStringLiteral("DELETE FROM prekeys WHERE id = ?")).bindAll(id).exec();
}

QByteArray PersistentSignalStore::loadSignedPreKey(uint32_t id)
{
    // Signed pre-keys have their own table, so one may share its id with an ordinary pre-key
    // without either replacing the other.
    auto record = readBlob(QStringLiteral("SELECT record FROM signed_prekeys WHERE id = ?"),
                           QVariant::fromValue<qlonglong>(id), "record");
    if (!record)
        throw SignalProtocolException(SG_ERR_INVALID_KEY_ID, QStringLiteral("No signed prekey %1").arg(id));
    return *record;
}

void PersistentSignalStore::storeSignedPreKey(uint32_t id, const QByteArray& record)
{
    database()
        .prepare(QStringLiteral("INSERT OR REPLACE INTO signed_prekeys (id, record) VALUES (?, ?)"))
        .bindAll(id, record)
        .exec();
}

bool PersistentSignalStore::containsSignedPreKey(uint32_t id)
{
    sql::Statement st = database().prepare(QStringLiteral("SELECT 1 FROM signed_prekeys WHERE id = ? LIMIT 1"));
    st.bind(1, id);
    return st.step();
}

void PersistentSignalStore::removeSignedPreKey(uint32_t id)
{
    // Leaves an ordinary pre-key with the same id in place.
    database().prepare(QStringLiteral("DELETE FROM signed_prekeys WHERE id = ?")).bindAll(id).exec();
}

}  // namespace zelmo
