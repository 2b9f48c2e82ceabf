#include "data/local/sqlite/database.h"

#include "data/local/sqlite/connection.h"
#include "data/local/sqlite/sql_error.h"
#include "data/local/sqlite/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmo::sql {

namespace detail {

Connection::~Connection()
{
    finalizeIdle();
    // v2 defers the close while a leased statement is still alive (it holds us, so none is).
    sqlite3_close_v2(db);
}

void Connection::finalizeIdle()
{
    for (sqlite3_stmt* stmt : std::as_const(idle))
        sqlite3_finalize(stmt);
    idle.clear();
}

}  // namespace detail

namespace {

bool isFilePath(const QString& path)
{
    return !path.isEmpty() && path != QStringLiteral(":memory:") && !path.startsWith(QStringLiteral("file:"));
}

// Creates the file 0600 before SQLite does (SQLite would use 0644 minus the umask), and
// takes group and other access away from an existing file and its companions.
void restrictFile(const QString& path, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    if (create) {
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw SqlError(
                SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QByteArray file = native + suffix;
        struct stat st {};
        if (::stat(file.constData(), &st) == 0 && (st.st_mode & 077) != 0)
            ::chmod(file.constData(), st.st_mode & 0700);
    }
}

}  // namespace

QString ensurePrivateDirectory(const QString& path)
{
    if (!QDir().mkpath(path))
        throw SqlError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, QStringLiteral("Cannot create directory ") + path);
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw SqlError(SQLITE_PERM, SQLITE_PERM, QStringLiteral("Cannot restrict directory ") + path);
    return QDir(path).absolutePath();
}

std::shared_ptr<Database> Database::open(const QString& path, OpenOptions options)
{
    if (isFilePath(path)) {
        const QString dir = QFileInfo(path).absolutePath();
        if (!QFileInfo::exists(dir) && !options.readOnly)
            ensurePrivateDirectory(dir);
        restrictFile(path, !options.readOnly);
    }

    const int flags = options.readOnly ? SQLITE_OPEN_READWRITE : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* handle = nullptr;
    const QByteArray utf8 = path.toUtf8();
    // A connection is used on one thread only (its statement cache is not locked either), so
    // SQLite's own per-call mutex is left out.
    const int rc = sqlite3_open_v2(utf8.constData(), &handle, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        SqlError error = SqlError::fromDb(handle, rc, QStringLiteral("open ") + path);
        sqlite3_close_v2(handle);
        throw error;
    }
    sqlite3_extended_result_codes(handle, 1);
    auto connection = std::make_shared<detail::Connection>(handle);

    std::shared_ptr<Database> db(new Database(std::move(connection), path, options.readOnly));
    // On a throw below the last owner goes away with the exception and closes the handle.
    db->configure(options);
    if (options.version > 0)
        db->migrate(options);
    return db;
}

void Database::deleteDatabase(const QString& path)
{
    if (!isFilePath(path))
        return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

Database::Database(std::shared_ptr<detail::Connection> connection, QString path, bool readOnly)
    : m_connection(std::move(connection)), m_path(std::move(path)), m_readOnly(readOnly)
{
}

Database::~Database() = default;

void Database::configure(const OpenOptions& options)
{
    sqlite3_busy_timeout(m_connection->db, options.busyTimeoutMs);
    if (options.readOnly) {
        exec(QStringLiteral("PRAGMA query_only = ON"));
        // The journal is the writer's: a reader closing last (after the file was replaced, say)
        // would otherwise fold it in and remove the journal files by their names.
        skipCheckpointOnClose();
        return;
    }
    exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // A row that INSERT OR REPLACE pushes out fires its delete triggers only so: the indexes kept
    // by triggers (the message search's) would otherwise keep the old row.
    exec(QStringLiteral("PRAGMA recursive_triggers = ON"));
    if (isFilePath(m_path))
        restrictFile(m_path, false);
}

void Database::skipCheckpointOnClose()
{
    sqlite3_db_config(m_connection->db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

namespace {

// SQLite's own bound for folding the journal in, which its default hook keeps.
constexpr int kDefaultCheckpointPages = 1000;

int onCommit(void* connection, sqlite3* db, const char* schema, int pages)
{
    const auto* c = static_cast<const detail::Connection*>(connection);
    if (c->committed)
        c->committed();
    if (pages >= c->checkpointPages) {
        if (c->checkpointDue)
            c->checkpointDue();
        else
            sqlite3_wal_checkpoint(db, schema);
    }
    return SQLITE_OK;
}

}  // namespace

void Database::checkpointElsewhere(int pages, std::function<void()> due)
{
    m_connection->checkpointPages = pages;
    m_connection->checkpointDue = std::move(due);
    // Takes the place of SQLite's own hook, the automatic checkpoint.
    sqlite3_wal_hook(m_connection->db, &onCommit, m_connection.get());
}

void Database::afterEachCommit(std::function<void()> committed)
{
    if (!m_connection->checkpointDue)
        m_connection->checkpointPages = kDefaultCheckpointPages;
    m_connection->committed = std::move(committed);
    sqlite3_wal_hook(m_connection->db, &onCommit, m_connection.get());
}

void Database::checkpoint()
{
    // The statement, not sqlite3_wal_checkpoint: a connection that has read nothing yet has not
    // found the journal, and the call would fold nothing in.
    Statement st = prepare(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    st.step();
}

void Database::migrate(const OpenOptions& options)
{
    if (userVersion() == options.version)
        return;
    Transaction tx(*this);
    // Another connection may have migrated while we waited for the write lock.
    const int old = userVersion();
    if (old == options.version)
        return;
    if (old == 0) {
        if (options.onCreate)
            options.onCreate(*this, options.version);
    } else if (old < options.version) {
        if (options.onUpgrade)
            options.onUpgrade(*this, old, options.version);
    } else {
        if (!options.onDowngrade)
            return;  // a newer file opens as it is, keeping its version
        options.onDowngrade(*this, old, options.version);
    }
    setUserVersion(options.version);
    tx.commit();
}

Statement Database::prepare(const QString& sql)
{
    auto& idle = m_connection->idle;
    if (auto it = idle.find(sql); it != idle.end()) {
        sqlite3_stmt* stmt = it.value();
        idle.erase(it);
        return Statement(m_connection, stmt, sql);
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_connection->db, utf8.constData(), static_cast<int>(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK)
        throw SqlError::fromDb(m_connection->db, rc, sql);
    if (!stmt)
        throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("No statement in: ") + sql);
    if (tail && *tail) {
        const QByteArray rest = QByteArray(tail).trimmed();
        if (!rest.isEmpty() && rest != ";") {
            sqlite3_finalize(stmt);
            throw SqlError(SQLITE_MISUSE, SQLITE_MISUSE, QStringLiteral("More than one statement in: ") + sql);
        }
    }
    return Statement(m_connection, stmt, sql);
}

void Database::exec(const QString& sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_connection->db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        if ((rc & 0xff) == SQLITE_FULL)
            ++m_connection->diskFullFailures;
        throw SqlError(rc & 0xff, sqlite3_extended_errcode(m_connection->db),
                       text + QStringLiteral(" (") + sql + QLatin1Char(')'));
    }
}

int Database::execute(const QString& sql, const QVariantList& args)
{
    Statement st = prepare(sql);
    for (int i = 0; i < args.size(); ++i)
        st.bind(i + 1, args[i]);
    return st.exec();
}

QList<QVariantMap> Database::query(const QString& sql, const QVariantList& args)
{
    Statement st = prepare(sql);
    for (int i = 0; i < args.size(); ++i)
        st.bind(i + 1, args[i]);
    QList<QVariantMap> rows;
    QStringList names;
    while (st.step()) {
        if (names.isEmpty()) {
            for (int c = 0; c < st.columnCount(); ++c)
                names << st.columnName(c);
        }
        QVariantMap row;
        for (int c = 0; c < names.size(); ++c)
            row.insert(names[c], st.value(c));
        rows << row;
    }
    return rows;
}

int Database::userVersion()
{
    Statement st = prepare(QStringLiteral("PRAGMA user_version"));
    return st.step() ? static_cast<int>(st.int64(0)) : 0;
}

void Database::setUserVersion(int version)
{
    // PRAGMA takes no parameters; the value is an int we format ourselves.
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

int Database::changes() const
{
    return sqlite3_changes(m_connection->db);
}

unsigned long long Database::diskFullFailures() const
{
    return m_connection->diskFullFailures;
}

qint64 Database::totalChanges() const
{
    return sqlite3_total_changes64(m_connection->db);
}

bool Database::inTransaction() const
{
    return sqlite3_get_autocommit(m_connection->db) == 0;
}

sqlite3* Database::handle() const
{
    return m_connection->db;
}

}  // namespace zelmo::sql
