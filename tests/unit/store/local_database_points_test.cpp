/*
 * Exercises the local store's favourite points, balance, sync point, map cache, emptying and
 * journal against a real SQLite file. The tests write through the store's tasks, which run()
 * carries to their end, and read back through the store, through raw(), which reaches the tables
 * past it, or through Recorders on its streams. Recorded values are looked at after drainEvents(),
 * since publishing follows the write rather than being part of it. The emptying tests share one
 * fixture; the later ones work on the files themselves, renaming or copying the database and its
 * journal and opening them again to see what a start makes of them.
 */
#include "store_fixture.h"
#include "support/category_log.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>

namespace zelmo::test {
namespace {

using PointsTest = StoreTest;

// Reduces points to their ids in the order given, so one comparison checks both which points came
// back and how they were sorted.
QList<qint64> ids(const QList<Point>& points)
{
    QList<qint64> out;
    for (const Point& p : points)
        out << p.id();
    return out;
}

TEST_F(PointsTest, FavouritesAreNewestFirstAndFollowTheFlagColumns)
{
    Recorder<QList<Point>> favs(store.favoritesStream());
    run(store.upsertPoints({makePoint(1, 1000, true), makePoint(2, 3000, false), makePoint(3, 2000, true)}));
    // Point 3 was made with time 2000 and point 1 with 1000, so newest first gives 3, 1. Point 2
    // is the newest of all but carries no flag yet.
    EXPECT_EQ(ids(run(store.getFavoritePoints())), (QList<qint64>{3, 1}));
    EXPECT_EQ(run(store.getFavoritePoints()).at(0), makePoint(3, 2000, true));

    // This changes the flag and the count without handing over a whole point, so a read has to lay
    // those two values over the stored JSON. If it trusted the JSON alone, point 2 would still
    // come back unflagged.
    run(store.updatePointFavorite(2, true, 9));
    const Point p2 = run(store.getFavoritePoints()).at(0);
    EXPECT_TRUE(p2.isFavorited());
    EXPECT_EQ(p2.favoritesCount(), 9);
    EXPECT_EQ(p2.category(), QStringLiteral("cafe"));  // the rest still from the stored JSON
    // The time proves where the value came from: intact JSON gives 3005 for a point made with
    // 3000, while the column fallback in the damaged JSON test gives exactly the 1000 that point
    // was made with.
    EXPECT_EQ(p2.placedAt(), ms(3005));

    drainEvents();
    ASSERT_EQ(favs.values.size(), 1u);  // both writes, published once
    EXPECT_EQ(ids(favs.values.back()), (QList<qint64>{2, 3, 1}));
    // A delete publishes without checking that a row went away, so the count rises to 2. An empty
    // upsert, by contrast, returns without publishing and the count stays there.
    run(store.deletePointById(99));  // not stored: still publishes
    drainEvents();
    EXPECT_EQ(favs.values.size(), 2u);
    run(store.upsertPoints({}));  // empty: nothing at all
    drainEvents();
    EXPECT_EQ(favs.values.size(), 2u);
}

TEST_F(PointsTest, AnUpdateFromElsewhereKeepsTheStoredFavourite)
{
    run(store.upsertPoint(makePoint(1, 1000, true)));  // favourite, count 2
    // The incoming copy disagrees with the stored row in three ways: a new name, no flag, and a
    // count of 40. The name must win, while the flag and the count of 2 must stay as stored.
    Point::Data edited = makePoint(1, 1000, false).data();
    edited.name = QStringLiteral("Renamed");
    edited.favoritesCount = 40;
    run(store.upsertPointKeepingFavorite(Point(edited)));
    const QList<Point> favourites = run(store.getFavoritePoints());
    ASSERT_EQ(favourites.size(), 1);
    EXPECT_EQ(favourites[0].name(), QStringLiteral("Renamed"));
    EXPECT_TRUE(favourites[0].isFavorited());
    EXPECT_EQ(favourites[0].favoritesCount(), 2);

    // A point not stored yet takes the values it comes with.
    run(store.upsertPointKeepingFavorite(makePoint(2, 2000, true)));
    EXPECT_EQ(ids(run(store.getFavoritePoints())), (QList<qint64>{2, 1}));
}

TEST_F(PointsTest, DamagedJsonFallsBackToColumns)
{
    // Both fields are set so that the fallback can be told apart: the username has a column and
    // survives the damage, while the expiry is lost with the JSON and reads back as nullopt
    // although 9000 was stored.
    Point::Data d = makePoint(1, 1000, true).data();
    d.expiresAt = ms(9000);
    d.username = QStringLiteral("cafe1");
    run(store.upsertPoint(Point(d)));
    // Written past the store, because the store itself would write well-formed JSON. The note
    // inside is a marker to search the log for.
    raw()->exec(QStringLiteral("UPDATE points SET data_json = '{\"note\": \"the gate code\", broken' WHERE id = 1"));
    // Must exist before the read below, since the warning is logged while the row is being turned
    // into a point.
    const CategoryLog log("zelmo.data");
    const Point p = run(store.getFavoritePoints()).at(0);
    // The damage is told by the point's id, never by what the stored text holds.
    ASSERT_EQ(log.lines().size(), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.lines().at(0).contains(QStringLiteral("point 1"))) << log.lines().at(0).toStdString();
    EXPECT_FALSE(log.lines().at(0).contains(QStringLiteral("gate code"))) << log.lines().at(0).toStdString();
    EXPECT_EQ(p.name(), QStringLiteral("Point 1"));
    EXPECT_EQ(p.username(), QStringLiteral("cafe1"));
    // Category, rating and monthly cost are known from the JSON alone here, so they come back as
    // the defaults "custom", 0.0 and 1. The flag and the count of 2 have columns and stay right.
    EXPECT_EQ(p.category(), QStringLiteral("custom"));
    EXPECT_EQ(p.rating(), 0.0);
    EXPECT_EQ(p.monthlyCost(), 1);
    EXPECT_EQ(p.placedAt(), ms(1000));
    EXPECT_EQ(p.expiresAt(), std::nullopt);
    EXPECT_TRUE(p.isFavorited());
    EXPECT_EQ(p.favoritesCount(), 2);
}

TEST_F(PointsTest, BalanceAndSyncMeta)
{
    Recorder<qint64> balance(store.balanceStream());
    EXPECT_EQ(run(store.getBalance()), 0);
    run(store.updateBalance(250));
    EXPECT_EQ(run(store.getBalance()), 250);
    drainEvents();
    // A single value shows that subscribing does not deliver the current balance, and that reading
    // the 0 earlier published nothing.
    EXPECT_EQ(balance.values, (std::vector<qint64>{250}));

    EXPECT_EQ(run(store.getSyncMeta()), std::nullopt);
    // A value under another key must not be taken for the sync point: getSyncMeta answers only for
    // last_sync_at.
    run(store.setSyncMeta(QStringLiteral("other"), QStringLiteral("x")));
    EXPECT_EQ(run(store.getSyncMeta()), std::nullopt);
    run(store.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("2024-05-01T10:00:00.000Z")));
    EXPECT_EQ(run(store.getSyncMeta()), QStringLiteral("2024-05-01T10:00:00.000Z"));

    // The point moved by live events is written without re-reading and republishing the chat list.
    run(store.upsertChat(makeChat(1, 1000)));
    drainEvents();
    // Attached after the events are drained, so the chat's own publication is not counted. Had it
    // been attached earlier, the empty check below would fail for a reason unrelated to
    // moveSyncPoint.
    Recorder<QList<Chat>> chats(store.chatsStream());
    run(store.moveSyncPoint(QStringLiteral("2024-05-01T10:00:01.000Z")));
    EXPECT_EQ(run(store.getSyncMeta()), QStringLiteral("2024-05-01T10:00:01.000Z"));
    drainEvents();
    EXPECT_TRUE(chats.values.empty());
}

TEST(MapBoundsKey, RoundsToHundredthsWithHalvesAwayFromZero)
{
    struct Case {
        double a, b, c, d;
        const char* key;
    };
    // 20.125 and 0.625 are exact in binary, so they are true halves and give 20.13 and 0.63, where
    // rounding halves to even would give 20.12 and 0.62. 1.005 is held slightly below its half and
    // gives 1.00. A negative that rounds to zero keeps its sign, so -0.0049 and 0.0 make different
    // keys.
    const Case cases[] = {
        {55.7512, 37.6184, 55.8, 37.7, "55.75_37.62_55.80_37.70"},
        {0.005, -0.004, 10, 20.125, "0.01_-0.00_10.00_20.13"},
        {-20.125, 0.375, -0.375, 0.625, "-20.13_0.38_-0.38_0.63"},
        {1.005, 2.675, 99.995, -99.995, "1.00_2.67_100.00_-100.00"},  // not exact halves in binary
        {0.0, -0.0049, 179.999, -179.995, "0.00_-0.00_180.00_-180.00"},
        {9.875, -9.995, 0.125, -0.001, "9.88_-9.99_0.13_-0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalDatabase::mapBoundsKey(c.a, c.b, c.c, c.d), QString::fromLatin1(c.key)) << c.key;
}

TEST_F(PointsTest, MapCacheKeepsArraysAndStoringTime)
{
    EXPECT_EQ(run(store.getMapCache(QStringLiteral("k"))), std::nullopt);
    run(store.setMapCache(QStringLiteral("k"), {makeChat(1, 2000)}, {makePoint(2, 1000, false)}));
    const auto entry = run(store.getMapCache(QStringLiteral("k")));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->chats, QList<Chat>{makeChat(1, 2000)});
    EXPECT_EQ(entry->points, QList<Point>{makePoint(2, 1000, false)});
    // The caller passes no time; the store stamps the entry from its clock, which the test expects
    // to stand at kNow.
    EXPECT_EQ(entry->fetchedAt, kNow);

    // Unlike a point's JSON, a cached array has no columns to fall back on, so damage is an error,
    // not the nullopt that means an unknown key.
    raw()->exec(QStringLiteral("UPDATE map_geo_cache SET points_json = '[oops'"));
    EXPECT_THROW(run(store.getMapCache(QStringLiteral("k"))), std::exception);
}

// Shared by the emptying tests: fill() puts something in each of the seven tables that rows()
// counts, so a table left out of the emptying shows up in the total.
class ClearAllTest : public StoreTest {
protected:
    void fill()
    {
        run(store.upsertChat(makeChat(1, 1000)));
        run(store.insertMessage(makeMessage(QStringLiteral("m"), QStringLiteral("1"), 1000)));
        run(store.upsertPoint(makePoint(1, 1000, true)));
        run(store.updateBalance(5));
        run(store.setSyncMeta(QStringLiteral("last_sync_at"), QStringLiteral("t")));
        run(store.setMapCache(QStringLiteral("k"), {}, {}));
        run(store.saveDraft(QStringLiteral("1"), QStringLiteral("d")));
        // Lets the publications of these writes pass before a test attaches its recorders, so what
        // those record comes from the emptying.
        drainEvents();
    }
    int rows()
    {
        int n = 0;
        // Counts through raw() rather than the store, so the total reflects what the file holds
        // and not what the store answers. Table names are joined into the text because SQL cannot
        // bind them as parameters.
        auto db = raw();
        for (const char* t : {"chats", "messages", "points", "wallet", "sync_meta", "map_geo_cache", "drafts"})
            n += db->query(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QLatin1String(t))[0][QStringLiteral("n")]
                     .toInt();
        return n;
    }
};

TEST_F(ClearAllTest, EmptiesEveryTableThenPublishesEmptyValuesInOrder)
{
    fill();
    // One log shared by four recorders keeps the order between streams, which their separate value
    // lists could not show.
    std::vector<std::string> log;
    Recorder<QList<Chat>> chats(store.chatsStream(), &log, "chats");
    Recorder<qint64> balance(store.balanceStream(), &log, "balance");
    Recorder<QList<Point>> favs(store.favoritesStream(), &log, "favorites");
    // Subscribed although it expects nothing: the log compared below has no "messages" entry, so
    // an open conversation gets no empty list of its own from an emptying.
    Recorder<QList<Message>> messages(store.messagesStream(QStringLiteral("1")), &log, "messages");
    run(store.clearAll());
    drainEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"chats", "balance", "favorites"}));
    EXPECT_TRUE(chats.values.at(0).isEmpty());
    EXPECT_EQ(balance.values.at(0), 0);
    EXPECT_TRUE(favs.values.at(0).isEmpty());
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(run(store.getBalance()), 0);
    EXPECT_EQ(run(store.getSyncMeta()), std::nullopt);
    EXPECT_TRUE(run(store.getChats()).isEmpty());
}

TEST_F(ClearAllTest, FailureHalfWayKeepsEverythingAndPublishesNothing)
{
    fill();
    const int before = rows();
    // Something the last account's file cannot be moved onto.
    ASSERT_TRUE(QDir().mkpath(filePath() + QStringLiteral("-cleared/held")));
    // The directory made above has a child, so a rename cannot replace it, and the emptying fails
    // at moving the file aside. The store must then go on with the file it had, rows and all.
    std::vector<std::string> log;
    Recorder<QList<Chat>> chats(store.chatsStream(), &log, "chats");
    Recorder<qint64> balance(store.balanceStream(), &log, "balance");
    EXPECT_THROW(run(store.clearAll()), AppException);
    drainEvents();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rows(), before);  // chats, messages, points and wallet were not emptied either
    run(store.upsertChat(makeChat(2, 1000), std::nullopt, store.generation()));
    EXPECT_EQ(rows(), before + 1) << "the store still writes its file";
}

// Emptying leaves nothing of the last account in the store's folder, not even in free pages or
// the journal: the file is begun anew. The server's clock is no account's and is kept.
TEST_F(ClearAllTest, NothingOfTheLastAccountIsLeftInTheStoresFolder)
{
    using namespace std::chrono_literals;
    // Searched for as UTF-8 bytes, the form in which SQLite keeps text by default, so a match in a
    // file's raw content means the text is really there, whether or not a query could still reach
    // it.
    const QByteArray secret = QStringLiteral("secret of the last account, ключ").toUtf8();
    run(store.upsertChat(makeChat(1, 1000, QString::fromUtf8(secret))));
    QList<Message> messages;
    for (int i = 0; i < 200; ++i)
        messages << makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("1"), 1000 + i,
                                QString::fromUtf8(secret) + QString::number(i));
    run(store.insertMessages(messages));
    run(store.saveDraft(QStringLiteral("1"), QString::fromUtf8(secret)));
    // The one value set before the emptying that must outlive it. It accounts for the second of
    // the two rows counted below, and a fresh store reads it back at the end.
    store.setServerClockOffset(-1234ms);
    drainEvents();

    run(store.clearAll());
    // The generation is read after the emptying, so this write belongs to the new file.
    run(store.upsertChat(makeChat(2, 2000, QStringLiteral("the next account's")), std::nullopt, store.generation()));
    const QDir dir(platform.paths->databasesPath());
    // Goes over all plain files, hidden ones included, while the store is still open, so the
    // journal is searched along with the database.
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile f(file.absoluteFilePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(secret)) << file.fileName().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(filePath() + QStringLiteral("-cleared")));
    EXPECT_EQ(rows(), 2) << "the next account's chat and the server's clock";
    EXPECT_EQ(run(store.database())->query(QStringLiteral("SELECT id FROM chats")).size(), 1);

    // A second instance has nothing in memory, so the offset and the chat it reports can only come
    // from the file.
    std::unique_ptr<LocalDatabase> nextOwned = LocalDatabase::create();
    store.closeForTesting();
    run(nextOwned->init(platform.paths->databasesPath()));
    EXPECT_EQ(nextOwned->serverClockOffset(), -1234ms);
    EXPECT_EQ(run(nextOwned->getChats()).size(), 1);
}

// The files a run killed with the store open leaves: the journal holds rows the file does not yet.
void leaveAsKilled(const QString& dir, const QByteArray& secret)
{
    using test::awaitTask;
    std::unique_ptr<LocalDatabase> killed = LocalDatabase::create();
    awaitTask(killed->init(dir));
    awaitTask(killed->upsertChat(makeChat(1, 1000, QString::fromUtf8(secret))));
    QList<Message> messages;
    for (int i = 0; i < 50; ++i)
        messages << makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("1"), 1000 + i, QString::fromUtf8(secret));
    awaitTask(killed->insertMessages(messages));
    const QString path = LocalDatabase::filePath(dir);
    // Guards the setup: with an empty journal the copies would not show a killed run, as all rows
    // would already be in the main file.
    ASSERT_TRUE(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    // Copied while the store is open, because closing folds the journal into the file and removes
    // it. The copies wait under another name until the close is over.
    for (const char* suffix : {"", "-wal", "-shm"})
        ASSERT_TRUE(QFile::copy(path + QLatin1String(suffix), path + QLatin1String(suffix) + QStringLiteral(".kill")));
    killed->closeForTesting();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        // QFile::rename does not overwrite, so whatever the close left has to go first. The result
        // is ignored because the journal files may be gone already.
        QFile::remove(path + QLatin1String(suffix));
        ASSERT_TRUE(
            QFile::rename(path + QLatin1String(suffix) + QStringLiteral(".kill"), path + QLatin1String(suffix)));
    }
}

// A run killed while it emptied the store, at each point between its steps: the next opening
// holds nothing of the last account, in the store or anywhere in its folder, and keeps what the
// next account stored once the new file was begun.
TEST_F(ClearAllTest, AnEmptyingCutShortLeavesNothingOfTheLastAccount)
{
    const QByteArray secret = QStringLiteral("secret of the last account, ключ").toUtf8();
    // The mark decides whose file stands at the usual path. With it, the emptying was unfinished
    // and whatever is there belongs to the last account, so the start ends up empty. Without it,
    // as in the last case, the file is the next account's and chat 2 must survive; just the files
    // moved aside go. An empty suffix stands for the database file itself.
    const struct {
        const char* when;
        bool marked;                     // the emptying had begun
        std::vector<const char*> moved;  // of the file's names, moved aside
        bool newFile;                    // the new file was begun and the next account wrote to it
    } cases[] = {
        {"before anything moved", true, {}, false},
        {"after the journal moved", true, {"-wal", "-shm"}, false},
        {"after the file moved, before its journal", true, {""}, false},
        {"after everything moved", true, {"", "-wal", "-shm"}, false},
        {"while the last file was removed", false, {"", "-wal", "-shm"}, true},
    };
    store.closeForTesting();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        // A folder for each case, so nothing left by one can satisfy or spoil the next.
        const QString dir = platform.paths->databasesPath() + QStringLiteral("/") + QString::fromLatin1(c.when);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = LocalDatabase::filePath(dir);
        leaveAsKilled(dir, secret);
        if (c.marked) {
            // Opening for writing creates an empty file, so its presence alone is the signal.
            ASSERT_TRUE(QFile(path + QStringLiteral("-emptying")).open(QIODevice::WriteOnly));
        }
        // The suffix goes after "-cleared", so the journal becomes "-cleared-wal", the name SQLite
        // pairs with a database called "-cleared".
        for (const char* suffix : c.moved)
            ASSERT_TRUE(QFile::rename(path + QLatin1String(suffix), path + QStringLiteral("-cleared") + suffix));
        if (c.newFile) {
            // The next account's file is made in a subfolder, because opening a store in this
            // folder would already clear up the files the case has just laid out. Closing it first
            // folds its journal in, so renaming one file carries the whole store over.
            std::unique_ptr<LocalDatabase> next = LocalDatabase::create();
            const QString elsewhere = dir + QStringLiteral("/next");
            run(next->init(elsewhere));
            run(next->upsertChat(makeChat(2, 2000, QStringLiteral("the next account's"))));
            next->closeForTesting();
            ASSERT_TRUE(QFile::rename(LocalDatabase::filePath(elsewhere), path));
        }

        std::unique_ptr<LocalDatabase> opened = LocalDatabase::create();
        run(opened->init(dir));
        QList<qint64> ids;
        for (const Chat& chat : run(opened->getChats()))
            ids << chat.id();
        EXPECT_EQ(ids, c.newFile ? QList<qint64>{2} : QList<qint64>{});
        EXPECT_TRUE(run(opened->getMessages(QStringLiteral("1"))).isEmpty());
        // The removal of the files moved aside may end after init returns, so it is waited for.
        // Searching the folder at once could still meet them.
        EXPECT_TRUE(waitUntil([&] {
            return !QFileInfo::exists(path + QStringLiteral("-cleared")) &&
                   !QFileInfo::exists(path + QStringLiteral("-cleared-wal"));
        }));
        for (const QFileInfo& file : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile f(file.absoluteFilePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().contains(secret)) << file.fileName().toStdString();
        }
        opened->closeForTesting();
    }
}

// A connection still reading the last account's file (a page check, a search) that closes after
// the store was emptied leaves the new file and its journal alone.
TEST_F(ClearAllTest, AReaderOfTheLastFileClosingLaterLeavesTheNewFileWhole)
{
    fill();
    sql::OpenOptions readOnly;
    readOnly.readOnly = true;
    std::shared_ptr<sql::Database> reader = sql::Database::open(filePath(), readOnly);
    // The query makes the connection really read the file before it is moved; SQLite may put off
    // touching it until then.
    EXPECT_EQ(reader->query(QStringLiteral("SELECT id FROM chats")).size(), 1);
    run(store.clearAll());
    run(store.upsertChat(makeChat(2, 2000), std::nullopt, store.generation()));
    run(store.upsertChat(makeChat(3, 3000), std::nullopt, store.generation()));
    // The reader gets 1, not 2 or 3: an open file stays readable after it is renamed or removed,
    // and the new one merely took over its name.
    EXPECT_EQ(reader->query(QStringLiteral("SELECT id FROM chats")).value(0).value(QStringLiteral("id")), 1)
        << "it still reads the file it opened";
    // SQLite's last connection to a database can remove the journal by name as it closes, and that
    // name now belongs to the new file's journal. The chats are counted both before and after a
    // reopening, as rows still in the journal would be the ones lost.
    reader.reset();
    EXPECT_EQ(run(store.getChats()).size(), 2);
    store.closeForTesting();
    run(store.init(platform.paths->databasesPath()));
    EXPECT_EQ(run(store.getChats()).size(), 2);
    EXPECT_EQ(raw()->query(QStringLiteral("PRAGMA integrity_check")).value(0).value(QStringLiteral("integrity_check")),
              QStringLiteral("ok"));
}

// A worker folds the journal into the file once a commit leaves it past SQLite's bound, so many
// writes leave it about as long as the bound, not their sum. A store emptied or closed while a
// checkpoint is due keeps every write after, and one closed folds its journal in.
TEST_F(ClearAllTest, TheJournalIsFoldedInByAWorkerAndStaysBounded)
{
    const QString draft(64 * 1024, QLatin1Char('x'));  // 16 pages a write
    // A missing journal counts as 0 bytes, which also meets the bound.
    const auto journalBytes = [this] { return QFileInfo(filePath() + QStringLiteral("-wal")).size(); };
    // SQLite's bound and a few writes (about 20 pages each), a frame a page with its header; 400
    // writes left unfolded take 8,000.
    const qint64 bound = (1000 + 100) * (4096 + 24);
    // The bound comes to 1,100 frames of 4,120 bytes, or 4,532,000 bytes. The ids cycle through 1
    // to 50, so each draft is replaced eight times: the data stays at fifty drafts while the
    // journal takes all 400 writes.
    for (int i = 0; i < 400; ++i) {
        run(store.saveDraft(QString::number(i % 50 + 1), draft + QString::number(i)));
        // The folding is done on another thread, so without this wait the size would depend on
        // timing.
        LocalDatabase::waitForCheckpointsForTesting();
        ASSERT_LE(journalBytes(), bound) << "after " << i + 1 << " writes";
    }

    // Eighty writes of about 20 pages make some 1,600, past the bound of 1,000, so a checkpoint
    // falls due. There is no wait this time: the emptying has to cope with one that may still be
    // pending.
    for (int i = 0; i < 80; ++i)
        run(store.saveDraft(QStringLiteral("1"), draft + QString::number(i)));
    run(store.clearAll());
    run(store.saveDraft(QStringLiteral("2"), QStringLiteral("kept"), store.generation()));
    for (int i = 0; i < 80; ++i)
        run(store.saveDraft(QStringLiteral("3"), draft + QString::number(i), store.generation()));
    // The same load again, now with a close right behind it. Draft 3 must hold its last text, the
    // one ending in 79, and draft 2, written just after the emptying, must be there too.
    store.closeForTesting();
    EXPECT_FALSE(QFileInfo::exists(filePath() + QStringLiteral("-wal"))) << "closing last, the store folded it in";

    run(store.init(platform.paths->databasesPath()));
    EXPECT_EQ(run(store.getDraft(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(run(store.getDraft(QStringLiteral("2"))), QStringLiteral("kept"));
    EXPECT_EQ(run(store.getDraft(QStringLiteral("3"))), draft + QStringLiteral("79"));
    EXPECT_EQ(raw()->query(QStringLiteral("PRAGMA integrity_check")).value(0).value(QStringLiteral("integrity_check")),
              QStringLiteral("ok"));
}

}  // namespace
}  // namespace zelmo::test
