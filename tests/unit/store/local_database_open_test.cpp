#include "store_fixture.h"

#include "data/local/sqlite/sql_error.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace zelmo::test {
namespace {

int fileModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

using OpenTest = StoreTest;

TEST_F(OpenTest, InitOpensAPrivateFileAtTheCurrentVersion)
{
    EXPECT_TRUE(store.isOpen());
    EXPECT_EQ(fileModeOf(filePath()), 0600);
    EXPECT_EQ(fileModeOf(platform.paths->databasesPath()), 0700);
    EXPECT_EQ(raw()->userVersion(), 13);
}

TEST_F(OpenTest, SecondInitKeepsTheOpenHandle)
{
    run(store.upsertChat(makeChat(1, 2000)));
    // A second init elsewhere must neither reopen nor switch files.
    TempPathProvider other;
    run(store.init(other.databasesPath()));
    run(store.upsertChat(makeChat(2, 3000)));
    EXPECT_EQ(run(store.getChats()).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(other.databasesPath() + QStringLiteral("/zelmo_v1.db")));
}

TEST_F(OpenTest, BeforeInitChannelsWorkAndOperationsFailWithoutTouchingFiles)
{
    std::unique_ptr<LocalDatabase> freshOwned = LocalDatabase::create();
    LocalDatabase& fresh = *freshOwned;
    Recorder<QList<Chat>> chats(fresh.chatsStream());
    EXPECT_EQ(&fresh.messagesStream(QStringLiteral("1")), &fresh.messagesStream(QStringLiteral("1")));
    EXPECT_NE(&fresh.messagesStream(QStringLiteral("1")), &fresh.messagesStream(QStringLiteral("2")));
    EXPECT_EQ(&fresh.chatInfoStream(QStringLiteral("1")), &fresh.chatInfoStream(QStringLiteral("1")));
    EXPECT_THROW(run(fresh.getChats()), AppException);
    EXPECT_THROW(run(fresh.upsertChat(makeChat(1, 1))), AppException);
    EXPECT_THROW(run(fresh.clearAll()), AppException);
    EXPECT_EQ(run(fresh.database()), nullptr);
    drainEvents();
    EXPECT_TRUE(chats.values.empty());
}

TEST_F(OpenTest, InitFailsOnAFailingUpgradeAndKeepsNoHandle)
{
    store.closeForTesting();
    {
        auto db = raw();
        db->exec(QStringLiteral("DROP TABLE drafts; ALTER TABLE messages DROP COLUMN status"));
        db->exec(QStringLiteral("CREATE TABLE drafts (x)"));  // wrong shape, but the step only creates if missing
        db->exec(QStringLiteral("ALTER TABLE messages ADD COLUMN status TEXT"));
        db->setUserVersion(4);  // v4 upgrade adds status again: fails
    }
    EXPECT_THROW(run(store.init(platform.paths->databasesPath())), sql::SqlError);
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(raw()->userVersion(), 4);
}

TEST_F(OpenTest, DatabaseGivesAReadOnlyConnectionToTheSameFile)
{
    run(store.upsertChat(makeChat(5, 2000)));
    auto db = run(store.database());
    ASSERT_NE(db, nullptr);
    const auto rows = db->query(QStringLiteral("SELECT name FROM chats WHERE id = ?"), {5});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][QStringLiteral("name")].toString(), QStringLiteral("Chat 5"));
    EXPECT_THROW(db->execute(QStringLiteral("DELETE FROM chats")), sql::SqlError);
    EXPECT_EQ(run(store.getChats()).size(), 1);
}

// The page check runs beside an open store, over the real file: a sound file passes, and damage
// in the middle of a file whose first pages read well is found and noted, so that the next start
// refuses the file until it is moved aside (the note going with it).
TEST_F(OpenTest, DamageThePageCheckFindsIsRefusedAtTheNextStart)
{
    QList<Message> messages;
    for (int i = 0; i < 300; ++i)
        messages << makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("1"), 1000 + i,
                                QString(500, QLatin1Char('x')));
    run(store.insertMessages(messages));
    EXPECT_EQ(run(store.checkPages()), std::nullopt);
    store.closeForTesting();
    EXPECT_EQ(run(store.checkPages()), std::nullopt) << "nothing open, nothing checked";
    const QString dir = platform.paths->databasesPath();
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(3 * 4096));
        ASSERT_EQ(file.write(QByteArray(3 * 4096, '\xff')), 3 * 4096);
    }
    // This start opens the file as it is: its first pages read well.
    run(store.init(dir));
    ASSERT_TRUE(store.isOpen());
    const std::optional<QString> finding = run(store.checkPages());
    ASSERT_TRUE(finding.has_value());
    EXPECT_FALSE(finding->isEmpty());
    store.closeForTesting();

    try {
        run(store.init(dir));
        ADD_FAILURE() << "the next start opened a damaged file";
    } catch (const DamagedStoreError& e) {
        EXPECT_EQ(e.path(), filePath());
    }
    EXPECT_FALSE(store.isOpen());

    const QString aside = LocalDatabase::asidePathFor(filePath());
    LocalDatabase::moveFileAside(filePath(), aside);
    EXPECT_TRUE(QFileInfo::exists(aside));
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("-damage")));
    run(store.init(dir));
    EXPECT_TRUE(store.isOpen());
    EXPECT_TRUE(run(store.getMessages(QStringLiteral("1"))).isEmpty());
    EXPECT_EQ(run(store.checkPages()), std::nullopt);
}

// The page check runs when it may find something new: for a file never found sound, after a run
// that ended without closing the file, and a day after the last sound check; not at every start.
TEST_F(OpenTest, ThePageCheckIsDueOnlyWhenItMayFindSomethingNew)
{
    constexpr qint64 day = 86'400'000;
    const QString dir = platform.paths->databasesPath();
    const auto reopen = [&] {
        store.closeForTesting();
        run(store.init(dir));
    };
    EXPECT_TRUE(store.pageCheckDue()) << "never checked";
    EXPECT_EQ(run(store.checkPages()), std::nullopt);
    EXPECT_FALSE(store.pageCheckDue()) << "just checked";
    reopen();
    EXPECT_FALSE(store.pageCheckDue()) << "closed cleanly and checked today";

    // A run that ends without closing the file leaves it marked open.
    std::unique_ptr<LocalDatabase> crashed = LocalDatabase::create();
    store.closeForTesting();
    run(crashed->init(dir));
    QFile mark(filePath() + QStringLiteral("-open"));
    ASSERT_TRUE(mark.exists());
    ASSERT_TRUE(QFile::copy(mark.fileName(), mark.fileName() + QStringLiteral(".kept")));
    crashed.reset();
    ASSERT_TRUE(QFile::rename(mark.fileName() + QStringLiteral(".kept"), mark.fileName()));
    run(store.init(dir));
    EXPECT_TRUE(store.pageCheckDue()) << "the last run ended without closing the file";
    EXPECT_EQ(run(store.checkPages()), std::nullopt);
    EXPECT_FALSE(store.pageCheckDue()) << "checked since";

    const struct {
        qint64 sinceCheck;
        bool due;
    } days[] = {{day - 1, false}, {day, true}, {-1, true}};  // -1: the clock was put back
    for (const auto& c : days) {
        SCOPED_TRACE(c.sinceCheck);
        ScopedFixedClock later(ms(kNow + c.sinceCheck));
        reopen();
        EXPECT_EQ(store.pageCheckDue(), c.due);
    }
}

}  // namespace
}  // namespace zelmo::test
