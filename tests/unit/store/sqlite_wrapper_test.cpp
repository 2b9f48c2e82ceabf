/*
 * Runs the SQLite wrapper against real database files and checks what ends up on disk as well as
 * what the calls return. Database::open gives every test its connection; statements then go
 * through exec, execute, query or prepare, and Transaction scopes group writes. Several tests open
 * a second connection to the same file, or reopen it, to see what was really kept. The journal
 * tests measure the size of the -wal file, so they depend on the connection staying open and on
 * its page size.
 */
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/sql_error.h"
#include "data/local/sqlite/transaction.h"

#include <QFileInfo>
#include <QPoint>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

using namespace zelmo::sql;

namespace {

// Gives the nine permission bits, or -1 when stat fails, so a missing file can't match an expected
// mode such as 0600.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

class SqliteWrapperTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no database file carries over from one
    // test to the next.
    QTemporaryDir dir;
    QString file(const QString& name = QStringLiteral("t.db")) const { return dir.path() + QLatin1Char('/') + name; }
};

TEST_F(SqliteWrapperTest, NewFileIsPrivateInWalModeWithNormalSync)
{
    // Neither nested nor dbs exists yet, so open has to create the directories as well as the
    // file.
    const QString path = dir.path() + QStringLiteral("/nested/dbs/t.db");
    auto db = Database::open(path);
    db->exec(QStringLiteral("CREATE TABLE t(x)"));
    db->execute(QStringLiteral("INSERT INTO t VALUES (?)"), {1});

    EXPECT_EQ(modeOf(dir.path() + QStringLiteral("/nested/dbs")), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    // The journal is there to be checked because a write has been made and db is still open;
    // SQLite normally deletes it when the last connection closes.
    EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(
        db->query(QStringLiteral("PRAGMA journal_mode")).value(0).value(QStringLiteral("journal_mode")).toString(),
        QStringLiteral("wal"));
    // Level 1 is NORMAL. The setting belongs to the connection and isn't stored in the file, so it
    // has to be read through db itself.
    EXPECT_EQ(db->query(QStringLiteral("PRAGMA synchronous")).value(0).value(QStringLiteral("synchronous")).toInt(), 1);
}

TEST_F(SqliteWrapperTest, ExistingWorldReadableFileIsRestricted)
{
    // An empty file is a valid new database to SQLite. Setting its mode to 0644 explicitly makes
    // the starting point independent of the umask.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ::chmod(QFile::encodeName(file()).constData(), 0644);
    auto db = Database::open(file());
    EXPECT_EQ(modeOf(file()), 0600);
}

TEST_F(SqliteWrapperTest, BoundValuesRoundTripVerbatim)
{
    auto db = Database::open(file());
    db->exec(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, i, r, s, b, n)"));
    // The quote and the comment marker would change the statement if the text were spliced into
    // it, and the last character needs a surrogate pair in UTF-16 and four bytes in UTF-8.
    const QString hostile = QStringLiteral("x'); DROP TABLE t; -- \u00e9\U0001F4CD");
    // The explicit length keeps the zero byte in the middle; without it the array would end after
    // "a".
    const QByteArray blob("a\0b", 3);
    auto ins = db->prepare(QStringLiteral("INSERT INTO t(i, r, s, b, n) VALUES (?, ?, ?, ?, ?)"));
    // The same statement is bound and run twice, so exec must leave it ready for new values. The
    // empty optional is stored as NULL.
    ins.bindAll(std::numeric_limits<long long>::min(), 0.1, hostile, blob, std::optional<int>()).exec();
    ins.bindAll(true, 2.5f, "utf8 \xc3\xa9", QByteArray(), nullptr).exec();

    // The ids are assigned in insertion order, so sorting by id returns the rows as they were
    // written.
    auto sel = db->prepare(QStringLiteral("SELECT i, r, s, b, n FROM t ORDER BY id"));
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.int64(0), std::numeric_limits<long long>::min());
    EXPECT_DOUBLE_EQ(sel.real(1), 0.1);
    EXPECT_EQ(sel.text(2), hostile);
    EXPECT_EQ(sel.blob(3), blob);
    EXPECT_TRUE(sel.isNull(4));
    EXPECT_EQ(sel.optText(4), std::nullopt);
    // Indexes count from 0 over the selected columns, not the table's: id isn't selected, so s is
    // 2.
    EXPECT_EQ(sel.columnIndex(u"s"), 2);
    EXPECT_EQ(sel.columnIndex(u"missing"), -1);
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.int64(0), 1);
    // 2.5 is exact in binary, so widening the float to double loses nothing and plain equality
    // works.
    EXPECT_EQ(sel.value(1), QVariant(2.5));
    EXPECT_EQ(sel.text(2), QStringLiteral("utf8 \u00e9"));
    EXPECT_EQ(sel.value(3).typeId(), QMetaType::QByteArray);  // an empty blob is not NULL
    EXPECT_FALSE(sel.step());
}

TEST_F(SqliteWrapperTest, QueryAndExecuteBindVariants)
{
    auto db = Database::open(file());
    db->exec(QStringLiteral("CREATE TABLE t(k TEXT PRIMARY KEY, v)"));
    // The result is the number of rows changed: one statement with two value groups gives 2.
    EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO t VALUES (?, ?), (?, ?)"),
                          {QStringLiteral("a"), 1, QStringLiteral("b"), QVariant()}),
              2);
    const auto rows = db->query(QStringLiteral("SELECT k, v FROM t WHERE k >= ? ORDER BY k"), {QStringLiteral("a")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("v")), QVariant(qlonglong(1)));
    // An invalid QVariant goes in as NULL and comes back invalid.
    EXPECT_FALSE(rows[1].value(QStringLiteral("v")).isValid());
    // A QPoint has no SQLite storage type; the call must throw rather than store something else in
    // its place.
    EXPECT_THROW(db->execute(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {QStringLiteral("c"), QVariant(QPoint())}),
                 SqlError);
}

TEST_F(SqliteWrapperTest, StatementsAreCachedAndConcurrentLeasesAreIndependent)
{
    auto db = Database::open(file());
    db->exec(QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2)"));
    const QString sql = QStringLiteral("SELECT x FROM t ORDER BY x");
    sqlite3_stmt* first = nullptr;
    {
        auto st = db->prepare(sql);
        first = st.handle();
        ASSERT_TRUE(st.step());
        // The same text while the first lease is mid-iteration gets its own statement.
        auto other = db->prepare(sql);
        EXPECT_NE(other.handle(), first);
        ASSERT_TRUE(other.step());
        EXPECT_EQ(other.int64(0), 1);
        // Stepping other to row 1 must not move st, which goes on from row 1 to row 2.
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 2);
    }
    auto again = db->prepare(sql);
    EXPECT_TRUE(again.handle() != nullptr);
    ASSERT_TRUE(again.step());  // reset on return to the cache: starts from the first row
    EXPECT_EQ(again.int64(0), 1);
}

TEST_F(SqliteWrapperTest, PrepareRefusesBadOrMultipleStatements)
{
    auto db = Database::open(file());
    EXPECT_THROW(db->prepare(QStringLiteral("SELEC 1")), SqlError);
    // SQLite compiles just the first statement of a text and hands back the rest, so the wrapper
    // has to notice the leftover itself. A closing semicolon with nothing after it is accepted.
    EXPECT_THROW(db->prepare(QStringLiteral("SELECT 1; SELECT 2")), SqlError);
    EXPECT_NO_THROW(db->prepare(QStringLiteral("SELECT 1;")));
}

TEST_F(SqliteWrapperTest, TransactionRollsBackUnlessCommittedAndNestsAsSavepoint)
{
    auto db = Database::open(file());
    db->exec(QStringLiteral("CREATE TABLE t(x)"));
    auto count = [&] {
        return db->query(QStringLiteral("SELECT COUNT(*) AS n FROM t"))[0][QStringLiteral("n")].toInt();
    };
    {
        // Leaving the block without commit is what triggers the rollback.
        Transaction tx(*db);
        db->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(db->inTransaction());
    {
        Transaction outer(*db);
        db->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        {
            Transaction inner(*db);
            db->execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        }  // inner rolled back only
        // This runs while outer is still open, so its row becomes permanent only with outer's
        // commit. Rows 1 and 3 survive and row 2 doesn't, which gives the count of 2.
        Transaction committed(*db);
        db->execute(QStringLiteral("INSERT INTO t VALUES (3)"));
        committed.commit();
        outer.commit();
    }
    EXPECT_EQ(count(), 2);
    // The exception must reach the caller with its own type after the insert of 4 has been undone,
    // so the count stays at 2.
    EXPECT_THROW(inTransaction(*db,
                               [&] {
                                   db->execute(QStringLiteral("INSERT INTO t VALUES (4)"));
                                   throw std::runtime_error("half-way");
                               }),
                 std::runtime_error);
    EXPECT_EQ(count(), 2);
}

TEST_F(SqliteWrapperTest, VersionCallbacksRunAtomicallyWithTheVersion)
{
    // Shared by the callbacks of all the opens below, and untouched by a database rollback, so it
    // also shows the upgrade that failed.
    std::vector<std::string> calls;
    OpenOptions v1;
    v1.version = 1;
    v1.onCreate = [&](Database& db, int version) {
        calls.push_back("create " + std::to_string(version));
        db.exec(QStringLiteral("CREATE TABLE t(x)"));
    };
    Database::open(file(), v1)->execute(QStringLiteral("INSERT INTO t VALUES (7)"));
    EXPECT_EQ(Database::open(file(), v1)->userVersion(), 1);  // same version: nothing runs

    OpenOptions failing;
    failing.version = 2;
    failing.onUpgrade = [&](Database& db, int oldVersion, int newVersion) {
        calls.push_back("upgrade " + std::to_string(oldVersion) + "->" + std::to_string(newVersion));
        // The drop succeeds before the next statement fails, so row 7 is found again later only if
        // the whole upgrade was rolled back.
        db.exec(QStringLiteral("DROP TABLE t"));
        db.exec(QStringLiteral("CREATE TABLE broken("));  // fails half-way
    };
    EXPECT_THROW(Database::open(file(), failing), SqlError);

    // Opened with default options, so the version and the row are seen as the failed upgrade left
    // them.
    auto plain = Database::open(file());
    EXPECT_EQ(plain->userVersion(), 1);
    EXPECT_EQ(plain->query(QStringLiteral("SELECT x FROM t")).value(0).value(QStringLiteral("x")).toInt(), 7);

    OpenOptions older = v1;  // a file from a newer release opens unchanged without onDowngrade
    plain->setUserVersion(3);
    EXPECT_EQ(Database::open(file(), older)->userVersion(), 3);
    // "create 1" appears once although v1's options were used for three opens, and opening the
    // version 3 file added nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"create 1", "upgrade 1->2"}));
}

TEST_F(SqliteWrapperTest, ReadOnlyConnectionCannotWriteNorCreate)
{
    auto rw = Database::open(file());
    rw->exec(QStringLiteral("CREATE TABLE t(x); INSERT INTO t VALUES (1)"));
    OpenOptions ro;
    ro.readOnly = true;
    auto reader = Database::open(file(), ro);
    EXPECT_EQ(reader->query(QStringLiteral("SELECT x FROM t")).size(), 1);
    EXPECT_THROW(reader->execute(QStringLiteral("DELETE FROM t")), SqlError);
    EXPECT_THROW(Database::open(file(QStringLiteral("absent.db")), ro), SqlError);
    // The failed open must not leave an empty file behind either.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("absent.db"))));
}

// A connection that checkpoints elsewhere never folds the journal in at a commit, even with
// SQLite's own bound set lower, and says so at every commit past its bound.
TEST_F(SqliteWrapperTest, ACheckpointElsewhereIsAskedForAndNotRunAtTheCommit)
{
    auto db = Database::open(file());
    db->exec(QStringLiteral("CREATE TABLE t(x)"));
    // Set before checkpointElsewhere, so the later call has to win over SQLite's own automatic
    // checkpoint.
    db->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 10"));
    int asked = 0;
    db->checkpointElsewhere(10, [&asked] { ++asked; });
    // Each journal frame is a 4096-byte page plus a 24-byte header. The 32-byte file header
    // vanishes in the integer division: 40 frames take 164832 bytes, which gives 40.
    const auto journalPages = [&] { return QFileInfo(file() + QStringLiteral("-wal")).size() / (4096 + 24); };
    const QString row(8000, QLatin1Char('x'));  // 2 pages and more a commit
    for (int i = 0; i < 20; ++i)
        db->execute(QStringLiteral("INSERT INTO t VALUES (?)"), {row});
    // Twenty commits of at least 2 pages make 40 or more, provided no checkpoint let the journal
    // start over.
    EXPECT_GE(journalPages(), 40) << "nothing folded in at a commit";
    // At 2 pages a commit the journal passes 10 pages by the sixth commit, so at least 15 of the
    // 20 commits ask; 14 leaves a little room.
    EXPECT_GE(asked, 14);

    db->checkpoint();
    db->execute(QStringLiteral("INSERT INTO t VALUES (?)"), {row});
    // Taken after one insert that followed a checkpoint. If the next insert were appended instead
    // of overwriting from the start, the file would grow.
    const qint64 pages = journalPages();
    db->checkpoint();
    db->execute(QStringLiteral("INSERT INTO t VALUES (?)"), {row});
    EXPECT_EQ(journalPages(), pages) << "after a checkpoint the journal begins again";
    // The 20 rows of the loop plus the two later ones: checkpoints lose nothing.
    EXPECT_EQ(db->query(QStringLiteral("SELECT count(*) AS n FROM t")).value(0).value(QStringLiteral("n")), 22);
}

// The call after each commit comes for every commit that wrote, of this connection only; a
// connection that folds the journal in itself still does so at SQLite's bound.
TEST_F(SqliteWrapperTest, EachCommitThatWroteIsFollowedByTheCall)
{
    auto db = Database::open(file());
    db->exec(QStringLiteral("CREATE TABLE t(x)"));
    int calls = 0;
    db->afterEachCommit([&calls] { ++calls; });
    const QString row(8000, QLatin1Char('x'));
    // The cases run in order on the same table. Two inserts in one transaction expect a single
    // call, since commits are counted and not statements.
    const struct {
        const char* what;
        std::function<void()> run;
        int calls;
    } cases[] = {
        {"a row", [&] { db->execute(QStringLiteral("INSERT INTO t VALUES (?)"), {row}); }, 1},
        {"a transaction of two",
         [&] {
             Transaction tx(*db);
             db->execute(QStringLiteral("INSERT INTO t VALUES (1)"));
             db->execute(QStringLiteral("INSERT INTO t VALUES (2)"));
             tx.commit();
         },
         1},
        {"a read", [&] { db->query(QStringLiteral("SELECT count(*) FROM t")); }, 0},
        {"a transaction rolled back",
         [&] {
             Transaction tx(*db);
             db->execute(QStringLiteral("INSERT INTO t VALUES (3)"));
         },
         0},
        {"another connection's write",
         [&] { Database::open(file())->execute(QStringLiteral("INSERT INTO t VALUES (4)")); }, 0},
    };
    for (const auto& c : cases) {
        // Zeroed before each case, so the count compared is that case's alone.
        calls = 0;
        c.run();
        EXPECT_EQ(calls, c.calls) << c.what;
    }

    const auto journalPages = [&] { return QFileInfo(file() + QStringLiteral("-wal")).size() / (4096 + 24); };
    // 600 rows of at least 2 pages write 1200 pages or more, well past SQLite's default bound of
    // 1000.
    for (int i = 0; i < 600; ++i)
        db->execute(QStringLiteral("INSERT INTO t VALUES (?)"), {row});
    // The commit that crosses the bound is written in full before the checkpoint, hence the 10
    // extra pages; later commits reuse the file from its start.
    EXPECT_LE(journalPages(), 1000 + 10) << "folded in at SQLite's bound";
}

TEST_F(SqliteWrapperTest, DeleteDatabaseRemovesCompanions)
{
    {
        // The inner block releases the connection before the files are deleted.
        auto db = Database::open(file());
        db->exec(QStringLiteral("CREATE TABLE t(x)"));
    }
    Database::deleteDatabase(file());
    EXPECT_FALSE(QFileInfo::exists(file()));
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-shm")));
}

}  // namespace
