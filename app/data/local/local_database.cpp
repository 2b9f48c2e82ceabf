#include "data/local/sqlite_store.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/json/json.h"
#include "core/time/clock.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/sql_error.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>

namespace zelmo {

namespace {

// What the integrity check found: "ok" or its first finding.
QString checkIntegrity(sql::Database& db)
{
    // Reads every page but skips the index contents.
    auto check = db.prepare(QStringLiteral("PRAGMA quick_check(1)"));
    return check.step() ? check.optText(0).value_or(QString()) : QString();
}

// Where a check that found the file damaged keeps its finding: beside the file, so the next
// start refuses the file even when this process ends first.
QString damageNotePath(const QString& path)
{
    return path + QStringLiteral("-damage");
}

std::optional<QString> noteDamage(const QString& path, const QString& finding)
{
    QFile note(damageNotePath(path));
    if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate) || note.write(finding.toUtf8()) < 0)
        qCCritical(lcData).noquote() << "Store: the damage found could not be noted beside" << path;
    return finding;
}

// On a worker thread: the file's check over a connection of its own; a finding is noted at once.
std::optional<QString> checkFile(const QString& path)
{
    try {
        sql::OpenOptions options;
        options.readOnly = true;
        auto db = sql::Database::open(path, options);
        const QString verdict = checkIntegrity(*db);
        if (verdict == QLatin1String("ok"))
            return std::nullopt;
        return noteDamage(path, verdict.isEmpty() ? QStringLiteral("the check gave no answer") : verdict);
    } catch (const sql::SqlError& e) {
        if (e.isDamagedFile())
            return noteDamage(path, e.message());
        qCWarning(lcData).noquote() << "Store: the page check could not run:" << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcData).noquote() << "Store: the page check could not run:" << e.what();
    }
    return std::nullopt;
}

// The check's one thread, at the lowest priority: it runs only on a core nothing else wants.
// Destroyed at exit, it waits for a check still running.
struct CheckPool : QThreadPool {
    CheckPool()
    {
        setMaxThreadCount(1);
        setThreadPriority(QThread::IdlePriority);
    }
};

QString storePathIn(const QString& absoluteDirectory)
{
    return QDir(absoluteDirectory).filePath(LocalDatabaseSchema::fileName());
}

}  // namespace

LocalDatabase& LocalDatabase::instance()
{
    static SqliteStore store;
    return store;
}

std::unique_ptr<LocalDatabase> LocalDatabase::create()
{
    return std::make_unique<SqliteStore>();
}

LocalDatabase::~LocalDatabase() = default;
SqliteStore::SqliteStore() = default;
SqliteStore::~SqliteStore() = default;

DamagedStoreError::DamagedStoreError(QString path, QString detail)
    : AppException(QStringLiteral("The local store %1 is damaged: %2").arg(path, detail)), m_path(std::move(path))
{
}

QCoro::Task<> SqliteStore::init(QString databasesDirectory)
{
    // Opening twice would leave two writers on one file; the first handle stays.
    if (m_db)
        co_return;
    const QString path = storePathIn(sql::ensurePrivateDirectory(databasesDirectory));
    // An earlier check found the file damaged: it can only be moved aside.
    if (QFile note(damageNotePath(path)); note.open(QIODevice::ReadOnly))
        throw DamagedStoreError(path, QString::fromUtf8(note.readAll()));
    std::shared_ptr<sql::Database> db;
    try {
        db = sql::Database::open(path, LocalDatabaseSchema::openOptions());
    } catch (const sql::SqlError& e) {
        if (!e.isDamagedFile())
            throw;
        throw DamagedStoreError(path, e.message());
    }
    // SQLite's default 2 MiB page cache holds a small store's busy pages but not a large one's,
    // whose rows then come from the OS a page at a time: the cache grows with the file, bounded.
    const qint64 cacheKiB = std::clamp<qint64>(QFileInfo(path).size() / 8 / 1024, 2048, 8192);
    db->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB));
    m_db = std::move(db);
    readKeptServerClockOffset();
}

QCoro::Task<std::optional<QString>> SqliteStore::checkPages()
{
    if (!m_db)
        co_return std::nullopt;
    static CheckPool pool;
    const QString path = m_db->path();
    QFuture<std::optional<QString>> checked = QtConcurrent::run(static_cast<QThreadPool*>(&pool), &checkFile, path);
    // The store may have closed meanwhile: nothing of it is read after the wait.
    const std::optional<QString> finding = co_await checked;
    if (finding)
        qCCritical(lcData).noquote() << "Store: the page check found" << path
                                     << "damaged; the next start offers to move it aside:" << *finding;
    co_return finding;
}

QString LocalDatabase::filePath(const QString& databasesDirectory)
{
    return storePathIn(databasesDirectory);
}

QString LocalDatabase::asidePathFor(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    return aside;
}

void LocalDatabase::moveFileAside(const QString& path, const QString& asidePath)
{
    // The journal files belong to the damaged file: a new store must not pick them up.
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-damage"}) {
        const QString from = path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, asidePath + QLatin1String(suffix)))
            throw AppException(QStringLiteral("Cannot move %1 to %2").arg(from, asidePath + QLatin1String(suffix)));
    }
}

void SqliteStore::closeForTesting()
{
    m_flush.cancel();
    m_dirty.clear();
    m_pendingBalance.reset();
    m_pendingChatInfo.clear();
    m_reader.reset();
    m_db.reset();
    m_decodedSenders.clear();
    m_sendsSettled.clear();
    m_addedSinceTrim.clear();
    m_chatsToTrim.clear();
    m_chatOrder.clear();
    m_listedChats.clear();
    m_chatListValid = false;
    m_chatsFullRead = false;
    m_dirtyChatRows.clear();
    m_chatRowColumns.reset();
}

unsigned long long SqliteStore::diskFullFailures() const
{
    return m_db ? m_db->diskFullFailures() : 0;
}

bool SqliteStore::refuses(const StoreGeneration& writer, const char* what) const
{
    if (writer.value ? *writer.value == m_generation : m_generation == 0)
        return false;
    if (writer.value)
        qCWarning(lcData).noquote() << "Store: refused" << what
                                    << "of an earlier session (begun before the store was cleared)";
    else
        qCWarning(lcData).noquote() << "Store: refused" << what
                                    << "naming no session (the store was cleared since start-up)";
    return true;
}

void SqliteStore::setServerClockOffset(std::chrono::milliseconds offset)
{
    m_serverClockOffset = offset;
    m_serverMsAtOffset = DateTime::now().millisecondsSinceEpoch() + offset.count();
    m_steadyMsAtOffset = SteadyClock::current().nowMilliseconds();
    if (!m_db)
        return;
    try {
        // The next run reads with it until it measures its own: a send made before then pairs.
        db().prepare(QStringLiteral("INSERT OR REPLACE INTO sync_meta (key, value) VALUES (?, ?)"))
            .bindAll(serverClockKey(), QString::number(offset.count()))
            .exec();
        moveDeviceStampedAttempts();
    } catch (...) {
        qCWarning(lcData).noquote() << "Store: keeping the server's clock failed:" << currentExceptionText();
    }
}

void SqliteStore::readKeptServerClockOffset()
{
    auto st = db().prepare(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"));
    st.bind(1, serverClockKey());
    if (!st.step())
        return;
    if (const std::optional<qint64> kept = json::parseDecimalInteger(st.text(0)))
        m_serverClockOffset = std::chrono::milliseconds(*kept);
}

qint64 SqliteStore::serverTimeNow() const
{
    if (m_serverMsAtOffset)
        return *m_serverMsAtOffset + (SteadyClock::current().nowMilliseconds() - m_steadyMsAtOffset);
    return DateTime::now().millisecondsSinceEpoch() + m_serverClockOffset.count();
}

sql::Database& SqliteStore::db()
{
    if (!m_db)
        throw AppException(QStringLiteral("The local store is not open (init has not completed)"));
    return *m_db;
}

QCoro::Task<std::shared_ptr<sql::Database>> SqliteStore::database()
{
    if (!m_db)
        co_return std::shared_ptr<sql::Database>();
    if (!m_reader) {
        sql::OpenOptions options;
        options.readOnly = true;
        m_reader = sql::Database::open(m_db->path(), options);
    }
    auto reader = m_reader;  // a member would be moved out by the task's return_value
    co_return reader;
}

Broadcast<QList<Message>>& SqliteStore::messagesStream(const QString& chatId)
{
    auto& slot = m_messageChannels[chatId];
    if (!slot)
        slot = std::make_unique<Broadcast<QList<Message>>>();
    return *slot;
}

Broadcast<Chat>& SqliteStore::chatInfoStream(const QString& chatId)
{
    auto& slot = m_chatInfoChannels[chatId];
    if (!slot)
        slot = std::make_unique<Broadcast<Chat>>();
    return *slot;
}

// Writes only mark their channels; the re-read happens once per channel at the next flush, so
// a burst of writes costs one read of the final state, and a listener never gets a list older
// than the store it could have read itself.

void SqliteStore::markDirty(Channel channel, const QString& chatId)
{
    const bool known = std::any_of(m_dirty.begin(), m_dirty.end(),
                                   [&](const Dirty& d) { return d.channel == channel && d.chatId == chatId; });
    if (!known)
        m_dirty.push_back({channel, chatId});
    m_flush.request();
}

void SqliteStore::emitChats()
{
    m_chatsFullRead = true;
    markDirty(Channel::chats);
}

void SqliteStore::emitChatRow(const QString& chatId)
{
    // An id that is not plain decimal text may still match a row in SQL: read everything then.
    bool ok = false;
    const qint64 id = chatId.toLongLong(&ok);
    if (!ok)
        return emitChats();
    m_dirtyChatRows.insert(id);
    markDirty(Channel::chats);
}

void SqliteStore::emitChatRows(const QList<qint64>& chatIds)
{
    for (const qint64 id : chatIds)
        m_dirtyChatRows.insert(id);
    markDirty(Channel::chats);
}

void SqliteStore::emitChatListSynced()
{
    m_chatListSynced = true;
    markDirty(Channel::chats);
}

void SqliteStore::emitMessages(const QString& chatId)
{
    if (m_messageChannels.count(chatId))
        markDirty(Channel::messages, chatId);
}

void SqliteStore::emitChatInfo(const QString& chatId, const Chat& chat)
{
    if (!m_chatInfoChannels.count(chatId))
        return;
    m_pendingChatInfo.insert(chatId, chat);
    markDirty(Channel::chatInfo, chatId);
}

void SqliteStore::emitFavorites()
{
    markDirty(Channel::favorites);
}

void SqliteStore::emitBalance(qint64 balance)
{
    m_pendingBalance = balance;
    markDirty(Channel::balance);
}

void SqliteStore::flushPublications()
{
    // A store's own transactions never span a loop turn; should one be open, wait for it.
    if (m_db && m_db->inTransaction()) {
        m_flush.request();
        return;
    }
    const std::vector<Dirty> dirty = std::exchange(m_dirty, {});
    for (const Dirty& d : dirty) {
        try {
            switch (d.channel) {
            case Channel::chats: publishChats(); break;
            case Channel::messages: {
                auto it = m_messageChannels.find(d.chatId);
                if (m_db && it != m_messageChannels.end() && it->second->hasListeners())
                    it->second->publishNow(readNewestPage(d.chatId, 50));
                break;
            }
            case Channel::chatInfo: {
                const std::optional<Chat> chat = m_pendingChatInfo.contains(d.chatId)
                                                     ? std::optional<Chat>(m_pendingChatInfo.take(d.chatId))
                                                     : std::nullopt;
                auto it = m_chatInfoChannels.find(d.chatId);
                if (chat && it != m_chatInfoChannels.end())
                    it->second->publishNow(*chat);
                break;
            }
            case Channel::balance:
                if (const std::optional<qint64> balance = std::exchange(m_pendingBalance, std::nullopt))
                    m_balance.publishNow(*balance);
                break;
            case Channel::favorites:
                if (m_db && m_favorites.hasListeners())
                    m_favorites.publishNow(readFavoritePoints());
                break;
            }
        } catch (const std::exception& e) {
            // A failed re-read publishes nothing on that channel; the next write tries again.
            qCWarning(lcData) << "Store publication failed:" << e.what();
        }
    }
}

}  // namespace zelmo
