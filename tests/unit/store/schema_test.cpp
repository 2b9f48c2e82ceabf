/*
 * Builds database files of chosen schema versions in a temporary folder, opens them with the
 * current schema's options and checks what comes out: tables, columns, indexes, kept rows, query
 * plans and search results. Old files are written mostly from literal SQL, one block per version,
 * then stamped with their version number; the upgrade happens when the same path is opened again
 * with those options. Small helpers read the result back through SQLite's own catalogue and
 * EXPLAIN QUERY PLAN. One test goes further and runs a whole LocalDatabase on an upgraded file.
 * The handle that wrote a file has to be gone before the next step deletes or reopens it.
 */
#include "core/time/clock.h"
#include "data/local/local_database.h"
#include "data/local/local_database_schema.h"
#include "data/local/sqlite/database.h"
#include "data/local/sqlite/sql_error.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelmo {
// The steps that build the tables older files already had.
struct LocalDatabaseSchemaTestAccess {
    // Runs the schema's present step, not a frozen copy of it: changing that step also changes the
    // points table of the old files written here.
    static void createPointsTable(sql::Database& db) { LocalDatabaseSchema::createPointsTable(db); }
    static void createMapGeoCacheTable(sql::Database& db) { LocalDatabaseSchema::createMapGeoCacheTable(db); }
};
}  // namespace zelmo

using namespace zelmo;

namespace {

// "name type notnull default pk" per column, as PRAGMA table_info reports it.
QStringList columnsOf(sql::Database& db, const QString& table)
{
    QStringList out;
    for (const auto& row : db.query(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {table})) {
        // A column without a default comes out as "-". A text default keeps its SQL quotes, so
        // status TEXT NOT NULL DEFAULT 'sent' reads "status TEXT 1 'sent' 0".
        const QVariant def = row.value(QStringLiteral("dflt_value"));
        // One arg call with all five strings fills the places in a single pass, so a percent sign
        // inside a default would not be taken for another place.
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("type")).toString(),
                        row.value(QStringLiteral("notnull")).toString(),
                        def.isValid() ? def.toString() : QStringLiteral("-"),
                        row.value(QStringLiteral("pk")).toString());
    }
    return out;
}

// Tables and indexes in creation order (SQLite's own automatic indexes left out).
QStringList objectsOf(sql::Database& db)
{
    // The tables FTS5 makes for itself, such as messages_search_data, do appear here, as their
    // names do not begin with sqlite_. The order depends on how a file came about, so lists from
    // new and upgraded files are comparable only once sorted.
    QStringList out;
    for (const auto& row :
         db.query(QStringLiteral("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid")))
        out << row.value(QStringLiteral("type")).toString() + QLatin1Char(' ') +
                   row.value(QStringLiteral("name")).toString();
    return out;
}

// SQLite keeps the text of the indexed expressions as it was written, so comparisons with this are
// sensitive to spacing and spelling, not just to meaning. A name that is not in the catalogue
// gives an empty string.
QString indexSql(sql::Database& db, const QString& name)
{
    return db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name})
        .value(0)
        .value(QStringLiteral("sql"))
        .toString();
}

// The detail lines of the query's plan.
QStringList planOf(sql::Database& db, const QString& query, const QVariantList& args)
{
    // The query is only planned, not run, but its arguments are bound as for a real run. The lines
    // are SQLite's own wording, and the tests compare some of them word for word.
    QStringList plan;
    for (const auto& row : db.query(QStringLiteral("EXPLAIN QUERY PLAN ") + query, args))
        plan << row.value(QStringLiteral("detail")).toString();
    return plan;
}

// The ids the store's indexed search finds for a text, newest first.
QStringList searchIndexed(sql::Database& db, const QString& text)
{
    // Runs the store's own query text with just its column list replaced, so the test follows any
    // change in how the search finds and orders its rows.
    QStringList ids;
    const QString sql = LocalDatabaseSchema::indexedMessageSearchQuery();
    // Everything up to the first " FROM" is cut off, 5 being the length of that piece. This needs
    // the messages table to be called m in the query and no earlier " FROM" inside the column
    // list.
    const QString select = QStringLiteral("SELECT m.id FROM") + sql.mid(sql.indexOf(QStringLiteral(" FROM")) + 5);
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    // The double quotes make the text one FTS5 phrase; a bare hi! would be a syntax error because
    // of the exclamation mark. The text is not escaped, so it must hold no double quote itself.
    const QString phrase = QStringLiteral("\"") + text + QStringLiteral("\"");
    for (const auto& row : db.query(select, {pattern, 50, phrase}))
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

// The ids the store's search for a text of one or two characters finds, newest first (ASCII only).
QStringList searchShort(sql::Database& db, const QByteArray& text)
{
    // An index of trigrams cannot be asked for fewer than three characters directly, so this
    // search looks for the terms that begin with the text, given as a range of terms.
    QStringList ids;
    // The argument is the number of term ranges: each takes a from and a to value after the
    // pattern and the limit. One range makes four parameters here, two make the six of the short
    // search in the plan test below.
    const QString sql = LocalDatabaseSchema::shortMessageSearchQuery(1);
    const QString select = QStringLiteral("SELECT m.id FROM") + sql.mid(sql.indexOf(QStringLiteral(" FROM")) + 5);
    auto st = db.prepare(select);
    // The byte 0xFF does not occur in UTF-8, so it sorts after whatever can follow the text: "!"
    // to "!\xff" spans the terms that begin with "!". It is also why the bounds are bound as raw
    // bytes and not as QString, which could not carry that byte.
    const QByteArray pattern = "%" + text + "%", to = text + '\xff';
    st.bindUtf8(1, pattern);
    st.bind(2, 50);
    st.bindUtf8(3, text);
    st.bindUtf8(4, to);
    while (st.step())
        ids << st.text(0);
    return ids;
}

// Fails when the search's index and the messages table disagree.
const QString kSearchIndexCheck =
    QStringLiteral("INSERT INTO messages_search (messages_search, rank) VALUES ('integrity-check', 1)");

// The search index's own automerge setting, as its config table keeps it (none: SQLite's default).
QString searchIndexAutomerge(sql::Database& db)
{
    // The row exists only once the setting has been written. "none" therefore means the index was
    // left on SQLite's default, which is a different answer from an explicit "0".
    const auto rows = db.query(QStringLiteral("SELECT v FROM messages_search_config WHERE k = 'automerge'"));
    return rows.isEmpty() ? QStringLiteral("none") : rows[0][QStringLiteral("v")].toString();
}

// COUNT(*) gives one row even for an empty table, so taking the first row is in range. A table
// that does not exist makes the query itself an error, not a count of 0.
int rowCount(sql::Database& db, const QString& table)
{
    // Table names come from the test's own fixed list.
    return db.query(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)[0][QStringLiteral("n")].toInt();
}

// The tables the app's data lives in, without those of the search index. A new file must have them
// all empty and an upgraded one must have them all; a table added to the schema is covered by
// these checks once its name is put here.
const QStringList kTables = {QStringLiteral("chats"),     QStringLiteral("messages"), QStringLiteral("wallet"),
                             QStringLiteral("sync_meta"), QStringLiteral("points"),   QStringLiteral("map_geo_cache"),
                             QStringLiteral("drafts")};

// Serves twice: to build old files from version 9 on and as the expected text in new and upgraded
// ones. SQLite's MAX of two values is NULL when either is NULL, hence the COALESCE: a chat with no
// message and updated_at 50 gets 50, not NULL.
const QString kChatActivityIndex =
    QStringLiteral("CREATE INDEX idx_chats_activity ON chats(MAX(COALESCE(last_message_at, 0), updated_at), id)");

// The order counts. ALTER TABLE adds a column at the end, so status, paired_with, attempt_at and
// attempt_on_device stand last, in the order the versions brought them, and a new file's table
// must list them the same way for both kinds of file to match.
const QStringList kMessageColumns = {"id TEXT 0 - 1",
                                     "chat_id TEXT 1 - 0",
                                     "sender_id INTEGER 1 - 0",
                                     "content TEXT 1 - 0",
                                     "type TEXT 1 'text' 0",
                                     "is_pinned INTEGER 1 0 0",
                                     "sent_at INTEGER 1 - 0",
                                     "expires_at INTEGER 0 - 0",
                                     "sender_json TEXT 0 - 0",
                                     "reactions_json TEXT 0 - 0",
                                     "metadata TEXT 0 - 0",
                                     "status TEXT 1 'sent' 0",
                                     "paired_with TEXT 0 - 0",
                                     "attempt_at INTEGER 0 - 0",
                                     "attempt_on_device INTEGER 1 0 0"};

// Gives each test its own folder, removed again with the fixture, and one file path within it. The
// open calls of a test share that path, so what one handle leaves in the file is what the next one
// finds.
class SchemaTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file name has to be the one LocalDatabase opens in the folder given to init: the test of
    // an interrupted send writes its old file here and then starts a store on the folder alone.
    QString path() const { return dir.path() + QStringLiteral("/zelmo_v1.db"); }

    // Creating or upgrading the schema is part of this call, and a failed upgrade is thrown from
    // it. Opening the path without the options leaves version and tables as they are, which is how
    // the tests write old files and look at what a failure left.
    std::shared_ptr<sql::Database> openCurrent()
    {
        return sql::Database::open(path(), LocalDatabaseSchema::openOptions());
    }

    // A new file (version 0) or one an older release left, opened at the current version.
    std::shared_ptr<sql::Database> openFrom(int version)
    {
        // Lets a test call this in a loop: each pass starts without the file of the pass before.
        // The handle of that pass must be gone by then, which holds as the loops keep it in a
        // variable of the loop body.
        sql::Database::deleteDatabase(path());
        if (version > 0)
            writeOldFile(version);
        return openCurrent();
    }

    // An older file as earlier releases left it, with one row in every table it had.
    void writeOldFile(int version)
    {
        // The blocks below add up: a file of version 7 gets the blocks for 5, 6 and 7 in turn, as
        // a file upgraded through these releases would have. A new schema version needs a block of
        // its own here before it can be tested as an old one.
        auto db = sql::Database::open(path());
        // These three tables are the same for every old version. The rows leave out the columns
        // with defaults, and the balance of 77 is what the upgrade test looks for afterwards.
        db->exec(QStringLiteral(
            "CREATE TABLE chats (id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT,"
            " icon TEXT NOT NULL DEFAULT 'chat', color TEXT NOT NULL DEFAULT '#007AFF', level INTEGER NOT NULL DEFAULT 1,"
            " type INTEGER NOT NULL DEFAULT 0, owner_id INTEGER NOT NULL, username TEXT, address TEXT,"
            " unread_count INTEGER NOT NULL DEFAULT 0, last_message TEXT, last_message_at INTEGER,"
            " member_count INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,"
            " allow_points INTEGER NOT NULL DEFAULT 1, allow_messages INTEGER NOT NULL DEFAULT 1,"
            " point_creation_fee INTEGER NOT NULL DEFAULT 0, background INTEGER NOT NULL DEFAULT 0,"
            " notifications_enabled INTEGER NOT NULL DEFAULT 1, data_json TEXT);"
            "CREATE TABLE wallet (id INTEGER PRIMARY KEY DEFAULT 1, balance INTEGER NOT NULL DEFAULT 0,"
            " updated_at INTEGER NOT NULL);"
            "CREATE TABLE sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO chats (id, name, owner_id, created_at, updated_at) VALUES (1, 'Old', 2, 10, 20);"
            "INSERT INTO wallet (id, balance, updated_at) VALUES (1, 77, 5);"
            "INSERT INTO sync_meta VALUES ('last_sync_at', '2024-01-01T00:00:00.000Z');"));
        // Before version 4 messages had no reactions_json and no metadata. The upgrade does not
        // keep the rows of such a file, which is why the tests expect none of them.
        if (version < 4) {
            db->exec(QStringLiteral(
                "CREATE TABLE messages (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, sender_id INTEGER NOT NULL,"
                " content TEXT NOT NULL, type TEXT NOT NULL DEFAULT 'text', is_pinned INTEGER NOT NULL DEFAULT 0,"
                " sent_at INTEGER NOT NULL, expires_at INTEGER, sender_json TEXT);"
                "CREATE INDEX idx_msg_chat ON messages(chat_id, sent_at DESC);"));
        } else {
            db->exec(QStringLiteral(
                "CREATE TABLE messages (id TEXT PRIMARY KEY, chat_id TEXT NOT NULL, sender_id INTEGER NOT NULL,"
                " content TEXT NOT NULL, type TEXT NOT NULL DEFAULT 'text', is_pinned INTEGER NOT NULL DEFAULT 0,"
                " sent_at INTEGER NOT NULL, expires_at INTEGER, sender_json TEXT, reactions_json TEXT, metadata TEXT);"
                "CREATE INDEX idx_msg_chat ON messages(chat_id, sent_at DESC);"));
        }
        if (version >= 5) {
            db->exec(QStringLiteral("ALTER TABLE messages ADD COLUMN status TEXT NOT NULL DEFAULT 'sent';"
                                    "CREATE TABLE drafts (chat_id TEXT PRIMARY KEY, text TEXT NOT NULL,"
                                    " updated_at INTEGER NOT NULL);"
                                    "INSERT INTO drafts VALUES ('1', 'kept', 60);"));
        }
        // Ids are text, so length comes before the id itself to put numeric ids in number order:
        // of messages sent at the same time "10" comes before "9", where plain text order would
        // have it the other way round. The index keeps its name, so its old form has to be dropped
        // first.
        if (version >= 6) {
            db->exec(QStringLiteral(
                "DROP INDEX idx_msg_chat;"
                "CREATE INDEX idx_msg_chat ON messages(chat_id, sent_at DESC, length(id) DESC, id DESC)"));
        }
        // The index is partial: it holds only the messages that have a paired_with value and costs
        // nothing for the others.
        if (version >= 7) {
            db->exec(
                QStringLiteral("ALTER TABLE messages ADD COLUMN paired_with TEXT;"
                               "CREATE INDEX idx_msg_paired ON messages(paired_with) WHERE paired_with IS NOT NULL"));
        }
        if (version >= 8)
            db->exec(QStringLiteral("ALTER TABLE messages ADD COLUMN attempt_at INTEGER"));
        if (version >= 9)
            db->exec(kChatActivityIndex);
        if (version >= 10)
            db->exec(QStringLiteral("ALTER TABLE messages ADD COLUMN attempt_on_device INTEGER NOT NULL DEFAULT 0"));
        // The search table stores no text of its own but refers to messages by rowid, so the
        // triggers must keep it in step. FTS5 has to be given the old text to remove a row, which
        // is why the update trigger first deletes with old.content and then inserts new.content.
        if (version >= 11) {
            // The search's index over the bare texts, and the clean-up's indexes.
            db->exec(QStringLiteral(
                "CREATE VIRTUAL TABLE messages_search USING fts5(content, content='messages', content_rowid='rowid',"
                " tokenize='trigram');"
                "CREATE TRIGGER messages_search_insert AFTER INSERT ON messages BEGIN"
                " INSERT INTO messages_search (rowid, content) VALUES (new.rowid, new.content); END;"
                "CREATE TRIGGER messages_search_delete AFTER DELETE ON messages BEGIN"
                " INSERT INTO messages_search (messages_search, rowid, content)"
                " VALUES ('delete', old.rowid, old.content); END;"
                "CREATE TRIGGER messages_search_update AFTER UPDATE OF content ON messages BEGIN"
                " INSERT INTO messages_search (messages_search, rowid, content)"
                " VALUES ('delete', old.rowid, old.content);"
                " INSERT INTO messages_search (rowid, content) VALUES (new.rowid, new.content); END;"
                "CREATE INDEX idx_msg_expiring ON messages(expires_at) WHERE expires_at IS NOT NULL;"
                "CREATE INDEX idx_msg_lapsing ON messages(sent_at) WHERE expires_at IS NULL AND is_pinned = 0;"
                "CREATE INDEX idx_msg_empty ON messages(sent_at) WHERE content IS NULL OR content = ''"));
        }
        // Two characters of code 1 are put after each text so that its last characters begin
        // trigrams too: "hi!" alone has the one trigram "hi!", while the marked text also has one
        // that begins with "i!" and one that begins with "!". The view and all three triggers must
        // add the same ending, or the index and its content would disagree.
        if (version >= 12) {
            // The search's index over the texts with their ends marked, merging inside writes as
            // SQLite's default has it, and the index the search walks.
            db->exec(QStringLiteral(
                "DROP TRIGGER messages_search_insert; DROP TRIGGER messages_search_delete;"
                " DROP TRIGGER messages_search_update; DROP TABLE messages_search;"
                "CREATE VIEW messages_search_text AS SELECT rowid, content || char(1, 1) AS content FROM messages;"
                "CREATE VIRTUAL TABLE messages_search USING fts5(content, content='messages_search_text',"
                " content_rowid='rowid', tokenize='trigram');"
                "CREATE VIRTUAL TABLE messages_search_terms USING fts5vocab(messages_search, 'instance');"
                "CREATE TRIGGER messages_search_insert AFTER INSERT ON messages BEGIN"
                " INSERT INTO messages_search (rowid, content) VALUES (new.rowid, new.content || char(1, 1)); END;"
                "CREATE TRIGGER messages_search_delete AFTER DELETE ON messages BEGIN"
                " INSERT INTO messages_search (messages_search, rowid, content)"
                " VALUES ('delete', old.rowid, old.content || char(1, 1)); END;"
                "CREATE TRIGGER messages_search_update AFTER UPDATE OF content ON messages BEGIN"
                " INSERT INTO messages_search (messages_search, rowid, content)"
                " VALUES ('delete', old.rowid, old.content || char(1, 1));"
                " INSERT INTO messages_search (rowid, content) VALUES (new.rowid, new.content || char(1, 1)); END;"
                "CREATE INDEX idx_msg_newest ON messages(sent_at DESC, length(id) DESC, id DESC)"
                " WHERE paired_with IS NULL"));
        }
        // Uses only columns that every version has, so one statement serves them all. It comes
        // after the triggers: from version 11 on they index the row, while in older files only the
        // upgrade can bring it into the search.
        db->exec(QStringLiteral(
            "INSERT INTO messages (id, chat_id, sender_id, content, sent_at) VALUES ('m1', '1', 2, 'hi!', 30)"));
        if (version >= 2) {
            // The table is built by the schema's own step, while the row names its columns, so
            // added columns with defaults would not break the insert.
            LocalDatabaseSchemaTestAccess::createPointsTable(*db);
            db->exec(QStringLiteral("INSERT INTO points (id, chat_id, name, latitude, longitude, owner_id, created_at)"
                                    " VALUES (9, 1, 'P', 1.5, 2.5, 2, 40)"));
        }
        if (version >= 3) {
            LocalDatabaseSchemaTestAccess::createMapGeoCacheTable(*db);
            db->exec(QStringLiteral("INSERT INTO map_geo_cache VALUES ('k', '[]', '[]', 50)"));
        }
        // The number tells the next opening which upgrade steps are due. Until it is set the file
        // says 0, the same as a new one, and would be given the steps for an empty file on top of
        // the tables made above.
        db->setUserVersion(version);
    }
};

// Pins the whole layout of a new file, down to the order in which objects are created. A change to
// the schema is expected to show up here.
TEST_F(SchemaTest, FreshFileHasEveryTableIndexAndTheCurrentVersionAndNoRows)
{
    auto db = openCurrent();
    // The current version is written out as a number. Raising it means changing this line, the
    // same check and the end of the loop in the upgrade test, and the 14 that stands for a newer
    // file in the last test.
    EXPECT_EQ(db->userVersion(), 13);
    EXPECT_EQ(searchIndexAutomerge(*db), QStringLiteral("0"));
    // The five entries from messages_search to messages_search_config come from one CREATE VIRTUAL
    // TABLE. There is no messages_search_content among them because the text is read through the
    // view and not stored a second time.
    EXPECT_EQ(objectsOf(*db), QStringList({"table chats",
                                           "index idx_chats_activity",
                                           "table messages",
                                           "index idx_msg_chat",
                                           "index idx_msg_paired",
                                           "view messages_search_text",
                                           "table messages_search",
                                           "table messages_search_data",
                                           "table messages_search_idx",
                                           "table messages_search_docsize",
                                           "table messages_search_config",
                                           "table messages_search_terms",
                                           "trigger messages_search_insert",
                                           "trigger messages_search_delete",
                                           "trigger messages_search_update",
                                           "index idx_msg_newest",
                                           "index idx_msg_expiring",
                                           "index idx_msg_lapsing",
                                           "index idx_msg_empty",
                                           "table wallet",
                                           "table sync_meta",
                                           "table points",
                                           "index idx_points_chat",
                                           "index idx_points_fav",
                                           "table map_geo_cache",
                                           "table drafts"}));
    // Column for column what writeOldFile creates, so chats is the same table in new and upgraded
    // files.
    EXPECT_EQ(columnsOf(*db, QStringLiteral("chats")), QStringList({"id INTEGER 0 - 1",
                                                                    "name TEXT 1 - 0",
                                                                    "description TEXT 0 - 0",
                                                                    "icon TEXT 1 'chat' 0",
                                                                    "color TEXT 1 '#007AFF' 0",
                                                                    "level INTEGER 1 1 0",
                                                                    "type INTEGER 1 0 0",
                                                                    "owner_id INTEGER 1 - 0",
                                                                    "username TEXT 0 - 0",
                                                                    "address TEXT 0 - 0",
                                                                    "unread_count INTEGER 1 0 0",
                                                                    "last_message TEXT 0 - 0",
                                                                    "last_message_at INTEGER 0 - 0",
                                                                    "member_count INTEGER 1 0 0",
                                                                    "created_at INTEGER 1 - 0",
                                                                    "updated_at INTEGER 1 - 0",
                                                                    "allow_points INTEGER 1 1 0",
                                                                    "allow_messages INTEGER 1 1 0",
                                                                    "point_creation_fee INTEGER 1 0 0",
                                                                    "background INTEGER 1 0 0",
                                                                    "notifications_enabled INTEGER 1 1 0",
                                                                    "data_json TEXT 0 - 0"}));
    EXPECT_EQ(columnsOf(*db, QStringLiteral("messages")), kMessageColumns);
    // In "id INTEGER 0 1 1" the first 1 is the default value and the second marks the primary key:
    // a row inserted without an id becomes row 1.
    EXPECT_EQ(columnsOf(*db, QStringLiteral("wallet")),
              QStringList({"id INTEGER 0 1 1", "balance INTEGER 1 0 0", "updated_at INTEGER 1 - 0"}));
    EXPECT_EQ(columnsOf(*db, QStringLiteral("sync_meta")), QStringList({"key TEXT 0 - 1", "value TEXT 1 - 0"}));
    // chat_id is an INTEGER here but TEXT in messages and drafts, so the same chat is stored as 1
    // in this table and as '1' in those.
    EXPECT_EQ(columnsOf(*db, QStringLiteral("points")),
              QStringList({"id INTEGER 0 - 1", "chat_id INTEGER 1 - 0", "name TEXT 1 - 0", "latitude REAL 1 - 0",
                           "longitude REAL 1 - 0", "owner_id INTEGER 1 - 0", "username TEXT 0 - 0",
                           QStringLiteral("emoji TEXT 1 '\U0001F4CD' 0"), "color TEXT 1 '#FF5722' 0",
                           "status TEXT 1 'active' 0", "is_favorited INTEGER 1 0 0", "favorites_count INTEGER 1 0 0",
                           "created_at INTEGER 1 - 0", "expires_at INTEGER 0 - 0", "data_json TEXT 0 - 0"}));
    EXPECT_EQ(columnsOf(*db, QStringLiteral("map_geo_cache")),
              QStringList({"bounds_key TEXT 0 - 1", "chats_json TEXT 1 - 0", "points_json TEXT 1 - 0",
                           "fetched_at INTEGER 1 - 0"}));
    EXPECT_EQ(columnsOf(*db, QStringLiteral("drafts")),
              QStringList({"chat_id TEXT 0 - 1", "text TEXT 1 - 0", "updated_at INTEGER 1 - 0"}));
    EXPECT_EQ(indexSql(*db, QStringLiteral("idx_msg_chat")),
              QStringLiteral("CREATE INDEX idx_msg_chat ON messages(chat_id, sent_at DESC, length(id) DESC, id DESC)"));
    EXPECT_EQ(indexSql(*db, QStringLiteral("idx_points_chat")),
              QStringLiteral("CREATE INDEX idx_points_chat ON points(chat_id)"));
    EXPECT_EQ(indexSql(*db, QStringLiteral("idx_points_fav")),
              QStringLiteral("CREATE INDEX idx_points_fav ON points(is_favorited)"));
    EXPECT_EQ(indexSql(*db, QStringLiteral("idx_chats_activity")), kChatActivityIndex);
    for (const QString& t : kTables)
        EXPECT_EQ(rowCount(*db, t), 0) << t.toStdString();
}

TEST_F(SchemaTest, UpgradeFromEachOlderVersionKeepsWhatItShould)
{
    // The handle is a temporary and is closed at the end of this statement, before the loop
    // deletes the file. The list is sorted because upgrades create the same objects in another
    // order.
    QStringList freshObjects = objectsOf(*openFrom(0));
    freshObjects.sort();
    for (int version = 1; version <= 12; ++version) {
        SCOPED_TRACE(version);
        auto db = openFrom(version);
        EXPECT_EQ(db->userVersion(), 13);
        // The index merges only when the store asks it to, never inside a write.
        EXPECT_EQ(searchIndexAutomerge(*db), QStringLiteral("0"));
        QStringList objects = objectsOf(*db);
        objects.sort();
        // Equal lists mean both that nothing is missing and that nothing an upgrade should have
        // removed is left over. Only kinds and names are compared, so the columns and index texts
        // are checked separately below.
        EXPECT_EQ(objects, freshObjects);
        EXPECT_EQ(columnsOf(*db, QStringLiteral("messages")), kMessageColumns);
        for (const QString& t : kTables)
            EXPECT_FALSE(columnsOf(*db, t).isEmpty()) << t.toStdString();
        // chats, wallet and sync_meta are never touched.
        EXPECT_EQ(rowCount(*db, QStringLiteral("chats")), 1);
        EXPECT_EQ(db->query(QStringLiteral("SELECT balance FROM wallet"))[0][QStringLiteral("balance")].toInt(), 77);
        EXPECT_EQ(rowCount(*db, QStringLiteral("sync_meta")), 1);
        EXPECT_EQ(rowCount(*db, QStringLiteral("drafts")), version >= 5 ? 1 : 0);
        // Points and map cache rows of files that had them stay.
        EXPECT_EQ(rowCount(*db, QStringLiteral("points")), version >= 2 ? 1 : 0);
        EXPECT_EQ(rowCount(*db, QStringLiteral("map_geo_cache")), version >= 3 ? 1 : 0);
        if (version < 4) {
            EXPECT_EQ(rowCount(*db, QStringLiteral("messages")), 0);  // refilled by the next sync
        } else {
            // The row was inserted without a status. In the file of version 4 the column did not
            // exist at all, so there the value shows that the upgrade's new column gives old rows
            // its default.
            const auto rows = db->query(QStringLiteral("SELECT id, status FROM messages"));
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0][QStringLiteral("status")].toString(), QStringLiteral("sent"));
        }
        // Files of versions 1 to 5 have an index of this name with fewer columns, so the list of
        // names alone could not tell whether it was rebuilt.
        EXPECT_EQ(
            indexSql(*db, QStringLiteral("idx_msg_chat")),
            QStringLiteral("CREATE INDEX idx_msg_chat ON messages(chat_id, sent_at DESC, length(id) DESC, id DESC)"));
        EXPECT_EQ(indexSql(*db, QStringLiteral("idx_msg_paired")),
                  QStringLiteral("CREATE INDEX idx_msg_paired ON messages(paired_with) WHERE paired_with IS NOT NULL"));
        EXPECT_EQ(indexSql(*db, QStringLiteral("idx_chats_activity")), kChatActivityIndex);
        // The search's index holds the messages the file kept, and follows the table from here;
        // the last character of a text begins a trigram too.
        EXPECT_EQ(searchIndexed(*db, QStringLiteral("hi!")), version < 4 ? QStringList() : QStringList{"m1"});
        // Finding m1 by its last character needs the marked texts. For a file of version 11, whose
        // index held the bare "hi!", it shows that the index was built anew and not just kept.
        EXPECT_EQ(searchShort(*db, "!"), version < 4 ? QStringList() : QStringList{"m1"});
        // Added after the upgrade, so it can be found only if the triggers work. Its time of 31 is
        // later than the 30 of m1, which puts it first in the results.
        db->exec(QStringLiteral("INSERT INTO messages (id, chat_id, sender_id, content, sent_at)"
                                " VALUES ('m2', '1', 2, 'hi! again', 31)"));
        EXPECT_EQ(searchIndexed(*db, QStringLiteral("hi!")),
                  version < 4 ? QStringList{"m2"} : QStringList({"m2", "m1"}));
        // With rank 1 the check also compares the index with the text it refers to, not just with
        // itself, and raises an error if they differ.
        EXPECT_NO_THROW(db->exec(kSearchIndexCheck));
    }
}

// The first chats by their own times are read straight off the activity index, in new and
// upgraded files: a long list's first screen reads a few rows, not every chat. Every chat's id
// (what a whole list left out) comes off the same index, not from the chats' rows.
TEST_F(SchemaTest, TheFirstChatsAndEveryChatsIdAreReadOffTheActivityIndexInNewAndUpgradedFiles)
{
    // 0 is a new file; 8 is the last version without the activity index, so there the upgrade has
    // to add it.
    for (int version : {0, 8}) {
        SCOPED_TRACE(version);
        auto db = openFrom(version);
        // 3 and 2 share their latest time (one by update, one by message); ties go by id.
        db->exec(QStringLiteral("DELETE FROM chats;"
                                "INSERT INTO chats (id, name, owner_id, created_at, updated_at, last_message_at) VALUES"
                                " (1, 'a', 2, 1, 50, NULL), (2, 'b', 2, 1, 10, 60), (3, 'c', 2, 1, 60, NULL),"
                                " (4, 'd', 2, 1, 40, 45)"));
        // The plan must be this one line. A second line about a temporary B-tree would mean that
        // all chats are read and sorted before the first three are known.
        EXPECT_EQ(planOf(*db, LocalDatabaseSchema::chatsByOwnActivityQuery(), {3}),
                  QStringList{QStringLiteral("SCAN chats USING INDEX idx_chats_activity")});
        QList<qint64> first;
        for (const auto& row : db->query(LocalDatabaseSchema::chatsByOwnActivityQuery(), {3}))
            first << row.value(QStringLiteral("id")).toLongLong();
        // The latest times are 50 for chat 1, 60 for chats 2 and 3, and 45 for chat 4. The higher
        // id goes first among equals, so the limit of 3 gives 3, 2, 1 and leaves out 4.
        EXPECT_EQ(first, (QList<qint64>{3, 2, 1}));
        // COVERING means the index alone answers the query, without a visit to the table. The
        // plan's lines are joined so that any extra step would make the comparison fail.
        EXPECT_EQ(planOf(*db, LocalDatabaseSchema::chatIdsQuery(), {}).join(QStringLiteral("; ")).toStdString(),
                  "SCAN chats USING COVERING INDEX idx_chats_activity");
    }
}

// A page is read straight off the chat index, in new files and in files of every older version:
// sorting the chat's rows for each page cost more than reading them.
TEST_F(SchemaTest, AMessagePageIsAWalkOfTheChatIndexInNewAndUpgradedFiles)
{
    // 0 is a new file, 3 is one whose messages are not kept, and 4 and 5 keep their messages but
    // come with the shorter chat index.
    for (int version : {0, 3, 4, 5}) {
        SCOPED_TRACE(version);
        auto db = openFrom(version);
        db->exec(QStringLiteral("DELETE FROM messages;"
                                "INSERT INTO messages (id, chat_id, sender_id, content, sent_at) VALUES"
                                " ('9', '1', 2, 'a', 50), ('10', '1', 2, 'b', 50), ('8', '1', 2, 'c', 50),"
                                " ('70', '1', 2, 'd', 40), ('99', '2', 2, 'e', 60), ('11', '1', 2, 'f', 60)"));
        // The chat, the page size and the number of messages to skip. Chat 1 in order is 11, 10,
        // 9, 8, 70, so skipping one and taking three gives 10, 9, 8. Sorted as plain text, the
        // three sent at 50 would come as 9, 8, 10.
        const QVariantList args = {QStringLiteral("1"), 3, 1};
        // Only the chat is searched for, and no sorting step follows: the rest of the index
        // already has the rows in page order.
        EXPECT_EQ(planOf(*db, LocalDatabaseSchema::messagePageQuery(), args),
                  QStringList{QStringLiteral("SEARCH messages USING INDEX idx_msg_chat (chat_id=?)")});
        QStringList page;
        for (const auto& row : db->query(LocalDatabaseSchema::messagePageQuery(), args))
            page << row.value(QStringLiteral("id")).toString();
        EXPECT_EQ(page, (QStringList{"10", "9", "8"}));
    }
}

// A message search of three characters or more and the opening clean-up find their rows through
// indexes, in new files and in upgraded ones: neither reads every message.
TEST_F(SchemaTest, SearchAndCleanUpReadNoWholeMessagesTableInNewAndUpgradedFiles)
{
    // A new file, one from before there was a search index, and one whose index held the bare
    // texts and is replaced.
    for (int version : {0, 10, 11}) {
        SCOPED_TRACE(version);
        auto db = openFrom(version);
        const struct {
            const char* what;
            QString query;
            QVariantList args;
            // True for the searches that collect their matches first and may sort them afterwards;
            // false for queries that must get their rows in order from an index.
            bool sorts;
        } cases[] = {
            {"search",
             LocalDatabaseSchema::indexedMessageSearchQuery(),
             {QStringLiteral("%hello%"), 50, QStringLiteral("\"hello\"")},
             true},
            {"short search",
             LocalDatabaseSchema::shortMessageSearchQuery(2),
             {QStringLiteral("%h%"), 50, QStringLiteral("h"), QStringLiteral("i"), QStringLiteral("H"),
              QStringLiteral("I")},
             true},
            {"the walk's end", LocalDatabaseSchema::newestWalkEndQuery(), {1999}, false},
            {"walked search", LocalDatabaseSchema::walkedMessageSearchQuery(), {QStringLiteral("%h%"), 50, 100}, false},
            {"clean-up", LocalDatabaseSchema::expiredMessagesCleanup(), {1000, 500}, false},
        };
        for (const auto& c : cases) {
            const QStringList plan = planOf(*db, c.query, c.args);
            // The steps are compared as whole strings on purpose: "SCAN m" is a read of the full
            // table, while a walk along an index has the same beginning followed by the index's
            // name and is allowed.
            for (const QString& step : plan) {
                EXPECT_FALSE(step == QStringLiteral("SCAN m") || step == QStringLiteral("SCAN messages"))
                    << c.what << ": " << plan.join(QStringLiteral("; ")).toStdString();
                // A walk ends at the limit only when its rows come in order.
                if (!c.sorts) {
                    EXPECT_FALSE(step.contains(QStringLiteral("TEMP B-TREE")))
                        << c.what << ": " << plan.join(QStringLiteral("; ")).toStdString();
                }
            }
        }
    }
}

// Version 9 kept a request's time on the device's clock, or (the builds just before version 10)
// on the server's. A copy it left sending pairs with its server copy once the offset is known,
// whether the copy comes before the measurement (a sync answer's messages come before its time)
// or after, whichever clock stamped it.
TEST_F(SchemaTest, ASendLeftByTheLastVersionPairsOnTheServersClock)
{
    using namespace std::chrono_literals;
    constexpr qint64 kDeviceNow = 1'700'000'000'000;
    // Holds the device's time still, so that the times worked out below and the time the store
    // sees belong together.
    ScopedFixedClock clock(DateTime::fromMillisecondsSinceEpoch(kDeviceNow));
    const struct {
        const char* what;
        std::chrono::milliseconds ahead;  // the device's clock ahead of the server's
        bool stampedOnServer;
    } cases[] = {
        {"device stamp, device an hour ahead", 1h, false},
        {"server stamp, device 60 s behind", -60s, true},
    };
    for (const auto& c : cases) {
        for (const bool measuredFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (measuredFirst ? ", measured first" : ", copy first"));
            // Dividing by 1ms turns the duration into a plain number of milliseconds. An hour
            // ahead gives a server time 3,600,000 lower than the device's; -60 s gives one 60,000
            // higher.
            const qint64 serverNow = kDeviceNow - c.ahead / 1ms;
            sql::Database::deleteDatabase(path());
            // Version 9 has attempt_at but not yet attempt_on_device, so the row cannot say which
            // clock its time came from.
            writeOldFile(9);
            // Opened without the schema's options, so the file is still of version 9 when the row
            // goes in, and closed at the end of the statement, before the store opens it. sent_at
            // is on the device's clock in both cases; only attempt_at changes with the case.
            sql::Database::open(path())->query(
                QStringLiteral("INSERT INTO messages (id, chat_id, sender_id, content, sent_at, status, attempt_at)"
                               " VALUES ('local-a', '1', 3, 'sent before the upgrade', ?1, 'sending', ?2)"),
                {kDeviceNow - 2000, (c.stampedOnServer ? serverNow : kDeviceNow) - 2000});
            std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
            LocalDatabase& store = *storeOwned;
            // Opens the file written above and upgrades it, so the row left sending is carried
            // over to the current schema before anything else happens.
            test::awaitTask(store.init(dir.path()));
            test::awaitTask(store.failInterruptedSends(QStringLiteral("1")));
            Message::Data copy;
            copy.id = QStringLiteral("70");
            copy.chatId = QStringLiteral("1");
            copy.senderId = 3;
            copy.content = QStringLiteral("sent before the upgrade");
            // One second after the attempt, as the server's clock has it. With a device stamp and
            // the device an hour ahead, the copy seems to be sent almost an hour before its own
            // attempt until the offset is taken into account.
            copy.sentAt = DateTime::fromMillisecondsSinceEpoch(serverNow - 1000);
            // The offset is the server's time minus the device's, hence the minus sign: a device
            // that is an hour ahead gives an offset of minus one hour.
            if (measuredFirst)
                store.setServerClockOffset(-c.ahead);
            test::awaitTask(store.insertSyncedMessages({Message(copy)}, store.generation()));
            if (!measuredFirst)
                store.setServerClockOffset(-c.ahead);
            QStringList shown;
            for (const Message& m : test::awaitTask(store.getNewestPage(QStringLiteral("1"))))
                shown << m.id();
            // The server's copy has taken the place of local-a; without pairing both would be
            // listed. m1 is the row writeOldFile puts into each file, with a much earlier time.
            EXPECT_EQ(shown, (QStringList{"70", "m1"}));
        }
    }
}

// An upgrade takes effect as a whole or not at all: after an error the file must still be one of
// its old version, so that a later opening can start from there again.
TEST_F(SchemaTest, FailedUpgradeLeavesTheOldVersionAndRows)
{
    writeOldFile(4);
    {
        // A v4 file that already has a status column makes the ALTER step fail.
        auto db = sql::Database::open(path());
        db->exec(QStringLiteral("ALTER TABLE messages ADD COLUMN status TEXT"));
    }
    EXPECT_THROW(openCurrent(), sql::SqlError);
    // Opened without the options, to see the file as the failed upgrade left it and not to set off
    // another try.
    auto db = sql::Database::open(path());
    EXPECT_EQ(db->userVersion(), 4);
    EXPECT_EQ(rowCount(*db, QStringLiteral("messages")), 1);
    // Version 5 brings both the status column and the drafts table, so finding no drafts shows
    // that nothing of that step stayed behind.
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("drafts")).isEmpty());
}

// A file with a higher version than the schema knows must open as it is, without an error and
// without being set back to the current version.
TEST_F(SchemaTest, NewerFileOpensWithoutSchemaChange)
{
    {
        auto db = openCurrent();
        // The missing table is the marker: had the opening run any step that creates drafts, the
        // table would be back in the check at the end.
        db->exec(QStringLiteral("DROP TABLE drafts"));
        db->setUserVersion(14);
    }
    // The block above has closed its handle, so this is a real second opening that reads the
    // version from the file.
    auto db = openCurrent();
    EXPECT_EQ(db->userVersion(), 14);
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("drafts")).isEmpty());
}

}  // namespace
