#include "data/local/sqlite_store.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/json/json.h"
#include "core/time/clock.h"
#include "data/local/kept_reader.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/sql_error.h"
#include "data/local/sqlite/statement.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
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

// Beside the file while a process has it open: found at opening, the last run ended without
// closing it, and its pages are checked again.
QString openMarkPath(const QString& path)
{
    return path + QStringLiteral("-open");
}

// When the pages were last found sound (ms since the epoch, as text).
QString checkedStampPath(const QString& path)
{
    return path + QStringLiteral("-checked");
}

// Where emptying the store moves the last account's file until a worker removes it.
QString clearedPath(const QString& path)
{
    return path + QStringLiteral("-cleared");
}

// Beside the file while emptying moves it aside and begins a new one: found at opening, a run
// ended half-way, and the opening finishes the emptying.
QString emptyingMarkPath(const QString& path)
{
    return path + QStringLiteral("-emptying");
}

// The journal goes first: a new file must never be begun beside the last one's journal, which
// SQLite would read into it.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", ""};

constexpr qint64 kDayMs = 86'400'000;

// A page check runs on a worker while emptying may move its file aside and begin a new one: what
// the check found of the old file is noted only if the file at its path is still the one it read.
// Each move aside counts under the lock, and a check writes beside the path under it.
std::mutex& replacementLock()
{
    static std::mutex lock;
    return lock;
}

std::map<QString, quint64>& replacements()
{
    static std::map<QString, quint64> counts;
    return counts;
}

quint64 replacementsOf(const QString& path)
{
    const std::lock_guard lock(replacementLock());
    return replacements()[path];
}

std::optional<QString> noteDamage(const QString& path, const QString& finding)
{
    QFile note(damageNotePath(path));
    if (!note.open(QIODevice::WriteOnly | QIODevice::Truncate) || note.write(finding.toUtf8()) < 0)
        qCCritical(lcData).noquote() << "Store: the damage found could not be noted beside" << path;
    return finding;
}

// On a worker thread: the file's check over a connection of its own; a finding is noted at once,
// a sound file's time (`now`) too, unless the file was moved aside since `replaced` was counted.
std::optional<QString> checkFile(const QString& path, qint64 now, quint64 replaced)
{
    try {
        sql::OpenOptions options;
        options.readOnly = true;
        auto db = sql::Database::open(path, options);
        const QString verdict = checkIntegrity(*db);
        const std::lock_guard lock(replacementLock());
        if (replacements()[path] != replaced) {
            qCInfo(lcData).noquote() << "Store: the page check read a file emptied meanwhile; nothing is noted";
            return std::nullopt;
        }
        if (verdict == QLatin1String("ok")) {
            QFile stamp(checkedStampPath(path));
            if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate) || stamp.write(QByteArray::number(now)) < 0)
                qCWarning(lcData).noquote() << "Store: the time of the page check could not be kept beside" << path;
            return std::nullopt;
        }
        return noteDamage(path, verdict.isEmpty() ? QStringLiteral("the check gave no answer") : verdict);
    } catch (const sql::SqlError& e) {
        if (e.isDamagedFile()) {
            const std::lock_guard lock(replacementLock());
            return replacements()[path] == replaced ? noteDamage(path, e.message()) : std::nullopt;
        }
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

// The journal's checkpoints, one at a time on a worker over a connection of its own, so the thread
// that writes never copies the journal into the file. The connection is closed when the store's
// file closes or is moved aside.
KeptReader& keptCheckpointer()
{
    thread_local KeptReader kept;
    return kept;
}

// SQLite's own bound: the journal is folded in once a commit leaves it this long.
constexpr int kCheckpointPages = 1000;

// Whether the checkpoints' pool is there to ask (it goes at exit, before the store).
enum class CheckpointPoolState { none, live, gone };
std::atomic<CheckpointPoolState> checkpointPoolState{CheckpointPoolState::none};

struct CheckpointPool : QThreadPool {
    CheckpointPool()
    {
        setMaxThreadCount(1);
        checkpointPoolState = CheckpointPoolState::live;
    }
    ~CheckpointPool() override
    {
        checkpointPoolState = CheckpointPoolState::gone;
        waitForDone();
    }
};

QThreadPool& checkpointPool()
{
    static CheckpointPool pool;
    return pool;
}

// On the worker: a checkpoint of the file that `opening` has open, unless the store closed or
// emptied it since.
void checkpointFile(const QString& path, const std::weak_ptr<sql::Database>& opening)
{
    KeptReader& kept = keptCheckpointer();
    if (opening.expired()) {
        kept = {};
        return;
    }
    try {
        // Read-only: a checkpoint writes no row, and the file must be there.
        kept.open(path, opening).checkpoint();
    } catch (...) {
        kept = {};
        // A file emptied meanwhile may be gone from its place: nothing to fold in.
        if (!opening.expired())
            qCWarning(lcData).noquote() << "Store: the journal checkpoint failed:" << currentExceptionText();
    }
}

void releaseCheckpointer()
{
    // After any checkpoint already asked for, before any later one: the pool has one thread.
    if (checkpointPoolState == CheckpointPoolState::live)
        checkpointPool().start([] { keptCheckpointer() = {}; });
}

// Waits for the checkpoints asked for so far, and a release.
void settleCheckpoints()
{
    if (checkpointPoolState == CheckpointPoolState::live)
        checkpointPool().waitForDone();
}

// The store's connection to its file at the schema's version.
std::shared_ptr<sql::Database> openStoreFile(const QString& path)
{
    std::shared_ptr<sql::Database> db = sql::Database::open(path, LocalDatabaseSchema::openOptions());
    // One checkpoint asked for at a time: commits while it runs ask for none.
    db->checkpointElsewhere(kCheckpointPages, [path, opening = std::weak_ptr<sql::Database>(db),
                                               asked = std::make_shared<std::atomic<bool>>(false)] {
        if (checkpointPoolState == CheckpointPoolState::gone || asked->exchange(true))
            return;
        checkpointPool().start([path, opening, asked] {
            checkpointFile(path, opening);
            *asked = false;
        });
    });
    // SQLite's default 2 MiB page cache holds a small store's busy pages but not a large one's,
    // whose rows then come from the OS a page at a time: the cache grows with the file, bounded.
    const qint64 cacheKiB = std::clamp<qint64>(QFileInfo(path).size() / 8 / 1024, 2048, 8192);
    db->exec(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB));
    return db;
}

// What one step of the search index's merging writes at least, in pages of merged segments; the
// step ends with the term it is on, so a term in every message adds its whole list (at 300,000
// messages a step wrote 100 to 550 pages, 4 to 12 ms). Smaller steps were no shorter at the top.
constexpr int kIndexMergePages = 64;

// On a worker: the last account's file goes; a removal that fails leaves it to the next emptying.
bool removeCleared(const QString& path)
{
    bool removed = true;
    for (const char* suffix : kJournalSuffixes) {
        QFile file(clearedPath(path) + QLatin1String(suffix));
        removed = (!file.exists() || file.remove()) && removed;
    }
    return removed;
}

// A file and its journal moved to another name (what was there before replaced), or nothing moved
// (false).
bool moveFile(const QString& from, const QString& to)
{
    std::vector<QString> moved;
    for (const char* suffix : kJournalSuffixes) {
        const QString source = from + QLatin1String(suffix);
        const QString target = to + QLatin1String(suffix);
        if (!QFileInfo::exists(source))
            continue;
        if ((!QFileInfo::exists(target) || QFile::remove(target)) && QFile::rename(source, target)) {
            moved.push_back(QLatin1String(suffix));
            continue;
        }
        for (const QString& back : moved)
            QFile::rename(to + back, from + back);
        return false;
    }
    return true;
}

// The file and its journal moved to the cleared name, or nothing moved (false).
bool moveToCleared(const QString& path)
{
    const std::lock_guard lock(replacementLock());
    ++replacements()[path];
    return moveFile(path, clearedPath(path));
}

// Where emptying builds the file that takes the last account's place.
QString nextPath(const QString& path)
{
    return path + QStringLiteral("-next");
}

// On a worker: the file emptying puts in the last account's place, at the schema's version with
// only the server's clock offset (under `clockKey`), closed with its journal folded in, so that
// opening it in place writes nothing. Answers why it could not be built.
std::optional<QString> buildNext(const QString& path, const QString& clockKey, const std::optional<QString>& keptClock)
{
    const QString next = nextPath(path);
    try {
        sql::Database::deleteDatabase(next);
        std::shared_ptr<sql::Database> db = sql::Database::open(next, LocalDatabaseSchema::openOptions());
        if (keptClock)
            db->prepare(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES (?, ?)"))
                .bindAll(clockKey, *keptClock)
                .exec();
        return std::nullopt;
    } catch (...) {
        const QString failure = currentExceptionText();
        sql::Database::deleteDatabase(next);
        return failure;
    }
}

// Emptying's file removals, one at a time at low priority. Destroyed at exit, it waits for a
// removal still running.
struct RemovalPool : QThreadPool {
    RemovalPool()
    {
        setMaxThreadCount(1);
        setThreadPriority(QThread::LowPriority);
    }
};

QThreadPool& removalPool()
{
    static RemovalPool pool;
    return pool;
}

// Before opening: an emptying that a killed run left half-way is finished (what is left of the
// last account's file moved aside, its notes dropped), and a moved file not yet removed is removed
// on a worker. Nothing of the last account is opened again.
void finishEmptying(const QString& path)
{
    sql::Database::deleteDatabase(nextPath(path));
    if (QFileInfo::exists(emptyingMarkPath(path))) {
        if (!moveToCleared(path)) {
            qCCritical(lcData).noquote() << "Store: an emptying left half-way cannot be finished:" << path
                                         << "could not be moved aside";
            return;
        }
        QFile::remove(damageNotePath(path));
        QFile::remove(checkedStampPath(path));
        QFile::remove(emptyingMarkPath(path));
    }
    for (const char* suffix : kJournalSuffixes) {
        if (QFileInfo::exists(clearedPath(path) + QLatin1String(suffix))) {
            removalPool().start([path] {
                if (!removeCleared(path))
                    qCWarning(lcData).noquote()
                        << "Store: the last account's file could not be removed:" << clearedPath(path);
            });
            return;
        }
    }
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
SqliteStore::~SqliteStore()
{
    closeFile();
    delete m_indexMerge.data();
}

std::shared_ptr<sql::Database> SqliteStore::openFile(const QString& path)
{
    std::shared_ptr<sql::Database> db = openStoreFile(path);
    db->afterEachCommit([this] {
        if (!m_merging)
            askForIndexMerge();
    });
    return db;
}

void SqliteStore::askForIndexMerge()
{
    if (!m_indexMerge) {
        // Owned by the application object, so that it never outlives it; a single shot, so that
        // nothing is left running once the index is merged.
        m_indexMerge = new QTimer(QCoreApplication::instance());
        m_indexMerge->setSingleShot(true);
        QObject::connect(m_indexMerge.data(), &QTimer::timeout, [this] { mergeIndexStep(); });
    }
    if (!m_indexMerge->isActive())
        m_indexMerge->start(0);
}

void SqliteStore::mergeIndexStep()
{
    // A file about to be replaced is left as it is; the next write asks again.
    if (!m_db || m_emptying)
        return;
    // The store's transactions never span a turn; should one be open, the step waits for it.
    if (m_db->inTransaction())
        return askForIndexMerge();
    const qint64 before = m_db->totalChanges();
    m_merging = true;
    try {
        m_db->prepare(LocalDatabaseSchema::searchIndexMergeStep()).bindAll(kIndexMergePages).exec();
    } catch (...) {
        m_merging = false;
        qCWarning(lcData).noquote() << "Store: merging the search index failed:" << currentExceptionText();
        return;
    }
    m_merging = false;
    if (m_db->totalChanges() - before >= 2)
        askForIndexMerge();
}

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
    finishEmptying(path);
    // An earlier check found the file damaged: it can only be moved aside.
    if (QFile note(damageNotePath(path)); note.open(QIODevice::ReadOnly))
        throw DamagedStoreError(path, QString::fromUtf8(note.readAll()));
    std::shared_ptr<sql::Database> db;
    try {
        db = openFile(path);
    } catch (const sql::SqlError& e) {
        if (!e.isDamagedFile())
            throw;
        throw DamagedStoreError(path, e.message());
    }
    m_db = std::move(db);
    markOpen();
    readKeptServerClockOffset();
}

void SqliteStore::markOpen()
{
    const QString path = m_db->path();
    m_uncleanStart = QFileInfo::exists(openMarkPath(path));
    QFile mark(openMarkPath(path));
    if (!mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcData).noquote() << "Store: cannot mark" << path << "open; its pages are checked at each start";
        m_uncleanStart = true;
    }
}

void SqliteStore::closeFile()
{
    if (!m_db)
        return;
    const QString path = m_db->path();
    m_reader.reset();
    // The checkpoints' connection closes first: this one, closing last, folds the journal in.
    releaseCheckpointer();
    settleCheckpoints();
    m_db.reset();
    releaseSearchReader();
    QFile::remove(openMarkPath(path));
}

bool SqliteStore::pageCheckDue() const
{
    if (!m_db || m_uncleanStart)
        return true;
    QFile stamp(checkedStampPath(m_db->path()));
    if (!stamp.open(QIODevice::ReadOnly))
        return true;
    const std::optional<qint64> checkedAt = json::parseDecimalInteger(QString::fromLatin1(stamp.readAll()));
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    // A clock put back since is no reason to wait longer.
    return !checkedAt || now - *checkedAt >= kDayMs || now < *checkedAt;
}

QCoro::Task<> SqliteStore::clearAll()
{
    const QString path = db().path();
    // The server's clock is no account's: the next user's first sync reads with it.
    std::optional<QString> keptClock;
    {
        auto st = db().prepare(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"));
        st.bind(1, serverClockKey());
        if (st.step())
            keptClock = st.text(0);
    }
    // Whatever was begun before writes nothing from here on, even should the emptying fail.
    ++m_generation;
    m_chatClearedAt.clear();
    // The new file is built on a worker (its creation waits on the disk), and nothing is written
    // meanwhile: the file written to is the one about to go.
    m_emptying = true;
    QFuture<std::optional<QString>> built = QtConcurrent::run(&buildNext, path, serverClockKey(), keptClock);
    const std::optional<QString> buildFailure = co_await built;
    m_emptying = false;
    if (!m_db || m_db->path() != path) {
        // Closed meanwhile (the application ends): the next start, with no one signed in, empties it.
        sql::Database::deleteDatabase(nextPath(path));
        co_return;
    }
    if (buildFailure) {
        sql::Database::deleteDatabase(nextPath(path));
        throw AppException(QStringLiteral("The store could not be emptied: ") + *buildFailure);
    }
    // The last account's file is moved aside whole and the new one put in its place: no row of it
    // is read or written again, however many it holds. Its journal goes with it unfolded. Until the
    // new file is in place, a mark beside it has the next opening finish the emptying should this
    // run end.
    if (QFile mark(emptyingMarkPath(path)); !mark.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        sql::Database::deleteDatabase(nextPath(path));
        throw AppException(QStringLiteral("The store could not be emptied: %1 cannot be marked").arg(path));
    }
    m_db->skipCheckpointOnClose();
    m_reader.reset();
    m_db.reset();
    releaseSearchReader();
    releaseCheckpointer();
    const bool movedAside = moveToCleared(path);
    if (!movedAside || !moveFile(nextPath(path), path)) {
        // The folder refused a move: the store stays the old file's, and nothing was emptied.
        if (movedAside)
            moveFile(clearedPath(path), path);
        sql::Database::deleteDatabase(nextPath(path));
        QFile::remove(emptyingMarkPath(path));
        m_db = openFile(path);
        throw AppException(QStringLiteral("The store could not be emptied: %1 could not be replaced").arg(path));
    }
    try {
        m_db = openFile(path);
    } catch (...) {
        // The mark stays: the next opening finishes the emptying.
        const QString failure = currentExceptionText();
        throw AppException(QStringLiteral("The store could not be emptied: ") + failure);
    }
    // The damage found in the last file and its check's time are not the new file's.
    QFile::remove(damageNotePath(path));
    QFile::remove(checkedStampPath(path));
    QFile::remove(emptyingMarkPath(path));
    m_decodedSenders.clear();
    m_addedSinceTrim.clear();
    m_chatsToTrim.clear();
    m_deletedIds.clear();
    m_deletedOrder.clear();
    m_deletedPointIds.clear();
    m_chatStoredAt.clear();
    m_chatRemovedAt.clear();
    m_chatReadAt.clear();
    m_liveChangedAt.clear();
    // The re-reads find the tables empty: an empty chat list, 0, no favourites, in this order.
    emitChats();
    emitBalance(0);
    emitFavorites();
    QFuture<bool> removed = QtConcurrent::run(&removalPool(), &removeCleared, path);
    // Nothing of the store is touched after the wait.
    if (!co_await removed)
        qCWarning(lcData).noquote() << "Store: the last account's file could not be removed:" << clearedPath(path);
}

QCoro::Task<std::optional<QString>> SqliteStore::checkPages()
{
    if (!m_db)
        co_return std::nullopt;
    static CheckPool pool;
    const QString path = m_db->path();
    const qint64 now = DateTime::now().millisecondsSinceEpoch();
    m_uncleanStart = false;
    quint64 replaced = replacementsOf(path);
    std::optional<QString> finding;
    // The store may have closed meanwhile: nothing of it is read after a wait. A file emptied while
    // it was read is followed by the new one in its place, which is then the file to check.
    for (int round = 0; round < 3; ++round) {
        QFuture<std::optional<QString>> checked =
            QtConcurrent::run(static_cast<QThreadPool*>(&pool), &checkFile, path, now, replaced);
        finding = co_await checked;
        const quint64 replacedSince = replacementsOf(path);
        if (finding || replacedSince == replaced)
            break;
        replaced = replacedSince;
    }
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
    for (const char* suffix : {"", "-wal", "-shm", "-journal", "-damage", "-open", "-checked"}) {
        const QString from = path + QLatin1String(suffix);
        if (QFileInfo::exists(from) && !QFile::rename(from, asidePath + QLatin1String(suffix)))
            throw AppException(QStringLiteral("Cannot move %1 to %2").arg(from, asidePath + QLatin1String(suffix)));
    }
}

void LocalDatabase::waitForCheckpointsForTesting()
{
    settleCheckpoints();
}

void SqliteStore::closeForTesting()
{
    m_flush.cancel();
    m_dirty.clear();
    m_pendingBalance.reset();
    m_pendingChatInfo.clear();
    closeFile();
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
    if (m_emptying) {
        qCWarning(lcData).noquote() << "Store: refused" << what << "while the store is emptied";
        return true;
    }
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
