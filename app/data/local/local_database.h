#pragma once

#include "core/errors/app_exception.h"
#include "data/local/store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

namespace sql {
class Database;
}  // namespace sql

// The store's file is not a database, or fails its integrity check: it can only be moved aside.
class DamagedStoreError : public AppException {
public:
    DamagedStoreError(QString path, QString detail);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The application's local store as the code that builds and opens it sees it (the composition
// root, start-up, tests and tools with a store of their own): a Store over one SQLite file, plus
// opening, the page check and the file. Its users hold the part they use (ChatStore, MessageStore,
// PointStore, SyncMetaStore, or Store); the implementation and its private state are in
// sqlite_store.h, which only the store's own sources include, so a change there rebuilds the
// store alone. The parts' operations take their default arguments from the parts' headers.
class LocalDatabase : public Store {
public:
    // The one process-wide store; creating it opens nothing.
    static LocalDatabase& instance();
    // A store of its own over its own file, for tests and tools; opens nothing.
    static std::unique_ptr<LocalDatabase> create();

    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;
    virtual ~LocalDatabase();

    // Opens "zelmo_v1.db" in the given databases directory at the schema's version; a file that is
    // no database, or that a page check found damaged, raises DamagedStoreError.
    // A second call while open keeps the open handle.
    virtual QCoro::Task<> init(QString databasesDirectory) = 0;
    // Checks every page of the open file (PRAGMA quick_check) on a thread of the lowest priority
    // over a connection of its own, so nobody waits for it however large the store grows. Damage
    // found is noted beside the file at once: from the next start on, init refuses the file.
    // Answers the finding (nothing for a sound file, or when the check could not run).
    virtual QCoro::Task<std::optional<QString>> checkPages() = 0;
    // Whether a page check could find something new: the last run ended without closing the file,
    // or no check found the file sound in the last day. A sound check's time is kept beside the
    // file.
    virtual bool pageCheckDue() const = 0;
    // Drops the handle so the next init() opens the file again (tests switch files this way).
    virtual void closeForTesting() = 0;
    // Waits for the journal checkpoints asked for so far (tests).
    static void waitForCheckpointsForTesting();
    // A connection that can only read, to the same file, for other parts' own queries
    // (bound parameters only). Null before init.
    virtual QCoro::Task<std::shared_ptr<sql::Database>> database() = 0;

    // The store's file in a databases directory.
    static QString filePath(const QString& databasesDirectory);
    // Where a damaged file at `path` is kept when it is moved aside: next to it, named with the
    // time, so an earlier damaged copy is never overwritten.
    static QString asidePathFor(const QString& path);
    // Moves the file, its journal files and a damage note to `asidePath` (same folder); raises
    // when it cannot.
    static void moveFileAside(const QString& path, const QString& asidePath);

protected:
    LocalDatabase() = default;
};

}  // namespace zelmo
