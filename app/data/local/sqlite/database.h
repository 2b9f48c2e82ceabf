#pragma once

#include "data/local/sqlite/statement.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>

struct sqlite3;

namespace zelmo::sql {

class Database;

// How a database file is opened. With version > 0 the schema version lives in
// PRAGMA user_version: a new file (version 0) runs onCreate, an older one onUpgrade, a newer
// one onDowngrade when given (otherwise it opens unchanged). The callback and the new version
// commit together in one transaction; when the callback throws, the transaction rolls back,
// the file keeps its old version, the connection is closed and open() rethrows.
struct OpenOptions {
    int version = 0;
    std::function<void(Database& db, int version)> onCreate;
    std::function<void(Database& db, int oldVersion, int newVersion)> onUpgrade;
    std::function<void(Database& db, int oldVersion, int newVersion)> onDowngrade;
    // A connection that cannot write (PRAGMA query_only) to a file that must already exist.
    bool readOnly = false;
    // Waits this long on a lock held by another connection before failing with SQLITE_BUSY.
    int busyTimeoutMs = 5000;
};

// One connection to one SQLite file: WAL journal, synchronous=NORMAL, a prepared-statement
// cache. A new file is created 0600 (its -wal and -shm files take the same mode) and a missing
// parent directory 0700. Single-threaded: use it on the thread that opened it.
class Database {
public:
    static std::shared_ptr<Database> open(const QString& path, OpenOptions options = {});
    // Removes the file and its -wal, -shm and -journal companions; missing files are fine.
    static void deleteDatabase(const QString& path);

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // A cached prepared statement for this text; bind its parameters before stepping.
    Statement prepare(const QString& sql);
    // Runs fixed SQL without parameters (schema statements, pragmas); may hold several statements.
    void exec(const QString& sql);

    // Runs a statement with the arguments bound in order; returns the rows changed.
    int execute(const QString& sql, const QVariantList& args = {});
    // Runs a query with the arguments bound in order; each row as column name -> value.
    QList<QVariantMap> query(const QString& sql, const QVariantList& args = {});

    int userVersion();
    void setUserVersion(int version);
    int changes() const;
    // Rows changed by every statement since the connection opened, those run inside a virtual
    // table's own work included.
    qint64 totalChanges() const;
    bool inTransaction() const;
    // How many statements have failed so far because the disk was full.
    unsigned long long diskFullFailures() const;
    bool isReadOnly() const { return m_readOnly; }
    const QString& path() const { return m_path; }
    sqlite3* handle() const;
    // Closing leaves the journal files as they are, unfolded: for a file about to be removed,
    // whose journal nobody needs. Readers are opened so.
    void skipCheckpointOnClose();
    // This connection no longer folds the journal into the file when a commit leaves it at
    // `pages` or more (SQLite's own checkpoint, run by the committing thread): it calls `due`
    // then instead, inside the commit, to have another connection fold it in. `due` must not throw.
    void checkpointElsewhere(int pages, std::function<void()> due);
    // Calls `committed` inside each commit that wrote pages, this connection's only (it must
    // neither throw nor use the connection). Without checkpointElsewhere the journal is folded in
    // at SQLite's own bound, as before.
    void afterEachCommit(std::function<void()> committed);
    // Folds the journal into the file as far as no reader still needs it, waiting on no one
    // (a PASSIVE checkpoint). Raises when it fails.
    void checkpoint();

private:
    Database(std::shared_ptr<detail::Connection> connection, QString path, bool readOnly);
    void configure(const OpenOptions& options);
    void migrate(const OpenOptions& options);

    std::shared_ptr<detail::Connection> m_connection;
    QString m_path;
    bool m_readOnly;
};

// Makes a directory private to the user (0700), creating it with its parents when missing.
// Returns its absolute path; throws when it cannot be created or restricted.
QString ensurePrivateDirectory(const QString& path);

}  // namespace zelmo::sql
