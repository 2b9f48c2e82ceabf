#include "data/local/local_database_schema.h"

#include "data/local/sqlite/database.h"

#include <QStringList>

namespace zelmo {

namespace {

const char* const kCreateChats = R"(CREATE TABLE chats (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  icon TEXT NOT NULL DEFAULT 'chat',
  color TEXT NOT NULL DEFAULT '#007AFF',
  level INTEGER NOT NULL DEFAULT 1,
  type INTEGER NOT NULL DEFAULT 0,
  owner_id INTEGER NOT NULL,
  username TEXT,
  address TEXT,
  unread_count INTEGER NOT NULL DEFAULT 0,
  last_message TEXT,
  last_message_at INTEGER,
  member_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  allow_points INTEGER NOT NULL DEFAULT 1,
  allow_messages INTEGER NOT NULL DEFAULT 1,
  point_creation_fee INTEGER NOT NULL DEFAULT 0,
  background INTEGER NOT NULL DEFAULT 0,
  notifications_enabled INTEGER NOT NULL DEFAULT 1,
  data_json TEXT
))";

const char* const kCreateMessages = R"(CREATE TABLE messages (
  id TEXT PRIMARY KEY,
  chat_id TEXT NOT NULL,
  sender_id INTEGER NOT NULL,
  content TEXT NOT NULL,
  type TEXT NOT NULL DEFAULT 'text',
  is_pinned INTEGER NOT NULL DEFAULT 0,
  sent_at INTEGER NOT NULL,
  expires_at INTEGER,
  sender_json TEXT,
  reactions_json TEXT,
  metadata TEXT,
  status TEXT NOT NULL DEFAULT 'sent',
  paired_with TEXT,
  attempt_at INTEGER,
  attempt_on_device INTEGER NOT NULL DEFAULT 0
))";

// The few local copies a server copy stands for, found by that copy's id.
const char* const kCreatePairedIndex =
    "CREATE INDEX idx_msg_paired ON messages(paired_with) WHERE paired_with IS NOT NULL";

// A chat's messages in the order its pages are read (newest first, ties by id as the numbers they
// usually are), so a page is a walk of the index with no sort.
const char* const kCreateMessageIndex =
    "CREATE INDEX idx_msg_chat ON messages(chat_id, sent_at DESC, length(id) DESC, id DESC)";

// Chats newest first by their own times (a draft's time is not theirs), so the first screen of a
// long list is a walk of the index rather than a sort of every chat. The query below names the
// same expression, which is what lets SQLite use the index for it.
const char* const kCreateChatActivityIndex =
    "CREATE INDEX idx_chats_activity ON chats(MAX(COALESCE(last_message_at, 0), updated_at), id)";

// The search's index: every message's content as trigrams, which serve LIKE '%text%' for a text of
// three characters or more. It keeps no copy of the text (the messages table holds it) and follows
// the table through the triggers below; every writing connection runs with recursive triggers, so
// a row that INSERT OR REPLACE pushes out leaves the index too. Each text is indexed with two
// characters after its end, so every character of it begins a trigram: a text of one or two
// characters is found among the trigrams it begins (`messages_search_terms`). The view is what the
// index reads when it is rebuilt or checked.
const char* const kCreateSearchIndex =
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
    " INSERT INTO messages_search (rowid, content) VALUES (new.rowid, new.content || char(1, 1)); END";
// The index merges its segments only when asked to (`searchIndexMergeStep`), never inside a write:
// left to itself, a write that crosses its work unit rewrites about that unit per level of the
// index in the writer's transaction, hundreds of pages for an answer of a few messages. The
// setting is kept in the index's own config table.
const char* const kMergeSearchIndexAside =
    "INSERT INTO messages_search (messages_search, rank) VALUES ('automerge', 0)";
// What version 11 had: the index over the bare texts.
const char* const kDropVersion11SearchIndex =
    "DROP TRIGGER messages_search_insert; DROP TRIGGER messages_search_delete;"
    " DROP TRIGGER messages_search_update; DROP TABLE messages_search";

// Every shown message newest first, in the order a search answers, so a search walks the newest
// messages and stops at its page's last match rather than sorting every match.
const char* const kCreateNewestIndex =
    "CREATE INDEX idx_msg_newest ON messages(sent_at DESC, length(id) DESC, id DESC) WHERE paired_with IS NULL";

// What the opening clean-up deletes, each kind found through an index of its own: only the rows
// that may go are in them (the lapsing one holds every unpinned message without an expiry time,
// ordered by age, so a walk stops at the first young one).
const char* const kCreateCleanupIndexes =
    "CREATE INDEX idx_msg_expiring ON messages(expires_at) WHERE expires_at IS NOT NULL;"
    "CREATE INDEX idx_msg_lapsing ON messages(sent_at) WHERE expires_at IS NULL AND is_pinned = 0;"
    "CREATE INDEX idx_msg_empty ON messages(sent_at) WHERE content IS NULL OR content = ''";

const char* const kCreateWallet = R"(CREATE TABLE wallet (
  id INTEGER PRIMARY KEY DEFAULT 1,
  balance INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL
))";

const char* const kCreateSyncMeta = R"(CREATE TABLE sync_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
))";

const char* const kCreatePoints = R"(CREATE TABLE IF NOT EXISTS points (
  id INTEGER PRIMARY KEY,
  chat_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL,
  owner_id INTEGER NOT NULL,
  username TEXT,
  emoji TEXT NOT NULL DEFAULT '📍',
  color TEXT NOT NULL DEFAULT '#FF5722',
  status TEXT NOT NULL DEFAULT 'active',
  is_favorited INTEGER NOT NULL DEFAULT 0,
  favorites_count INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  expires_at INTEGER,
  data_json TEXT
))";

const char* const kCreateMapGeoCache = R"(CREATE TABLE IF NOT EXISTS map_geo_cache (
  bounds_key TEXT PRIMARY KEY,
  chats_json TEXT NOT NULL,
  points_json TEXT NOT NULL,
  fetched_at INTEGER NOT NULL
))";

const char* const kCreateDrafts = R"(CREATE TABLE IF NOT EXISTS drafts (
  chat_id TEXT PRIMARY KEY,
  text TEXT NOT NULL,
  updated_at INTEGER NOT NULL
))";

const QString kMessagePage = QStringLiteral(
    "SELECT id, chat_id, sender_id, content, type, is_pinned, sent_at, expires_at, sender_json, reactions_json,"
    " metadata, status FROM messages WHERE chat_id = ? AND paired_with IS NULL"
    " ORDER BY sent_at DESC, length(id) DESC, id DESC LIMIT ? OFFSET ?");

// Messages whose content is LIKE parameter 1 ("\" escapes), newest first; parameter 2 is the
// limit. LIKE itself ignores the case of ASCII letters. Each row's chat is found through the
// chats' key; the text comparison keeps a chat id stored in another form ("07") from matching.
// A local copy paired with its server copy is left out: the message is found once.
const QString kMessageSearch = QStringLiteral(
    "SELECT m.chat_id, m.content, m.sent_at, c.name, c.color, c.icon, c.type FROM messages m"
    " LEFT JOIN chats c ON c.id = CAST(m.chat_id AS INTEGER) AND CAST(c.id AS TEXT) = m.chat_id"
    " WHERE m.content LIKE ? ESCAPE '\\' AND m.paired_with IS NULL ORDER BY m.sent_at DESC, length(m.id) DESC, m.id DESC LIMIT ?");

// The same through the search index, for a text of three characters or more: the index finds the
// rows holding the text with any letter's case folded (more than LIKE folds), and the same LIKE on
// the table's own row decides, as above. Parameter 3 is the text as one quoted phrase. The matches
// are sorted, not walked in order (the "+"): a text the newest messages hold was answered by the walk.
const QString kIndexedMessageSearch =
    QStringLiteral("SELECT m.chat_id, m.content, m.sent_at, c.name, c.color, c.icon, c.type FROM messages_search"
                   " JOIN messages m ON m.rowid = messages_search.rowid"
                   " LEFT JOIN chats c ON c.id = CAST(m.chat_id AS INTEGER) AND CAST(c.id AS TEXT) = m.chat_id"
                   " WHERE messages_search MATCH ?3 AND m.content LIKE ?1 ESCAPE '\\' AND m.paired_with IS NULL"
                   " ORDER BY +m.sent_at DESC, length(m.id) DESC, m.id DESC LIMIT ?2");

// The send time of the shown message at position parameter 1, newest first: where a walk of that
// many messages ends.
const QString kNewestWalkEnd =
    QStringLiteral("SELECT sent_at FROM messages INDEXED BY idx_msg_newest WHERE paired_with IS NULL"
                   " ORDER BY sent_at DESC, length(id) DESC, id DESC LIMIT 1 OFFSET ?1");

// The search's first try: the messages sent at parameter 3 or later, newest first along the index,
// stopping at the limit's match. Parameters 1 and 2 as in the search above.
const QString kWalkedMessageSearch =
    QStringLiteral("SELECT m.chat_id, m.content, m.sent_at, c.name, c.color, c.icon, c.type"
                   " FROM messages m INDEXED BY idx_msg_newest"
                   " LEFT JOIN chats c ON c.id = CAST(m.chat_id AS INTEGER) AND CAST(c.id AS TEXT) = m.chat_id"
                   " WHERE m.paired_with IS NULL AND m.sent_at >= ?3 AND m.content LIKE ?1 ESCAPE '\\'"
                   " ORDER BY m.sent_at DESC, length(m.id) DESC, m.id DESC LIMIT ?2");

// Messages past their expiry, unpinned ones without an expiry older than parameter 2, and empty
// ones, except what the user sent that the server has not got yet (the user may resend it):
// each kind is a walk of its own partial index. Parameter 1 is now.
const QString kExpiredMessagesCleanup =
    QStringLiteral("DELETE FROM messages WHERE rowid IN ("
                   "SELECT rowid FROM messages WHERE expires_at IS NOT NULL AND expires_at < ?1"
                   " UNION ALL SELECT rowid FROM messages WHERE expires_at IS NULL AND is_pinned = 0 AND sent_at < ?2"
                   " UNION ALL SELECT rowid FROM messages WHERE content IS NULL OR content = '')"
                   " AND NOT (id >= 'local-' AND id < 'local.' AND status <> 'sent')");

// One step of the index's merging, of about parameter 1 pages written.
const QString kSearchIndexMergeStep =
    QStringLiteral("INSERT INTO messages_search (messages_search, rank) VALUES ('merge', ?1)");

const QString kChatsByOwnActivity = QStringLiteral(
    "SELECT id FROM chats ORDER BY MAX(COALESCE(last_message_at, 0), updated_at) DESC, id DESC LIMIT ?1");

// Unordered, so that SQLite reads the ids off the activity index, a few pages, rather than walk the
// chats' rows, which fill a page or more each.
const QString kChatIds = QStringLiteral("SELECT id FROM chats");

// The first row of a page: a chat's newest message.
const QString kNewestMessageId = QStringLiteral(
    "SELECT id FROM messages WHERE chat_id = ? AND paired_with IS NULL ORDER BY sent_at DESC, length(id) DESC, id DESC"
    " LIMIT 1");

// Updated in place when the chat is stored: cheaper than deleting and inserting the row again,
// and the stored time is read in the same step. A copy of the chat the server made before the
// store's last message (a refresh answered while a message arrived) keeps that message's line
// and count: taking the copy's would put an older line and a smaller count back.
// The server moves a chat's time for any change (a role, the settings, a member joining), but the
// list shows and orders a chat by the message its line shows: a copy whose line is the row's
// (as sent, :last_message, or as the list shows a text, :line_preview) brings no message, and the
// row keeps its times. A chat without a line has no message to show the time of: the server's
// time stands. Parameters are named: a column added here is bound by its name, never by position.
const QString kChatUpsert = QStringLiteral(
    "INSERT INTO chats (id, name, description, icon, color, level, type, owner_id, username, address,"
    " unread_count, last_message, last_message_at, member_count, created_at, updated_at, allow_points,"
    " allow_messages, point_creation_fee, background, notifications_enabled, data_json)"
    " VALUES (:id, :name, :description, :icon, :color, :level, :type, :owner_id, :username, :address,"
    " :unread_count, :last_message, MAX(0, :updated_at), :member_count, :created_at, :updated_at, :allow_points,"
    " :allow_messages, :point_creation_fee, :background, :notifications_enabled, :data_json)"
    " ON CONFLICT (id) DO UPDATE SET name = excluded.name, description = excluded.description,"
    " icon = excluded.icon, color = excluded.color, level = excluded.level, type = excluded.type,"
    " owner_id = excluded.owner_id, username = excluded.username, address = excluded.address,"
    " unread_count = CASE WHEN COALESCE(last_message_at, 0) > :updated_at THEN unread_count"
    " ELSE excluded.unread_count END,"
    " last_message = CASE WHEN COALESCE(last_message_at, 0) > :updated_at OR last_message = :line_preview"
    " THEN last_message ELSE excluded.last_message END,"
    " last_message_at = CASE WHEN last_message = :last_message OR last_message = :line_preview THEN last_message_at"
    " ELSE MAX(COALESCE(last_message_at, 0), :updated_at) END, member_count = excluded.member_count,"
    " created_at = excluded.created_at,"
    " updated_at = CASE WHEN last_message = :last_message OR last_message = :line_preview"
    " THEN MAX(updated_at, COALESCE(last_message_at, 0))"
    " ELSE MAX(COALESCE(last_message_at, 0), :updated_at) END, allow_points = excluded.allow_points,"
    " allow_messages = excluded.allow_messages, point_creation_fee = excluded.point_creation_fee,"
    " background = excluded.background, notifications_enabled = excluded.notifications_enabled,"
    " data_json = excluded.data_json");

void run(sql::Database& db, const char* statement)
{
    db.exec(QString::fromUtf8(statement));
}

}  // namespace

sql::OpenOptions LocalDatabaseSchema::openOptions()
{
    sql::OpenOptions options;
    options.version = kVersion;
    options.onCreate = &LocalDatabaseSchema::onCreate;
    options.onUpgrade = &LocalDatabaseSchema::onUpgrade;
    return options;
}

const QString& LocalDatabaseSchema::messagePageQuery()
{
    return kMessagePage;
}

const QString& LocalDatabaseSchema::messageSearchQuery()
{
    return kMessageSearch;
}

const QString& LocalDatabaseSchema::indexedMessageSearchQuery()
{
    return kIndexedMessageSearch;
}

const QString& LocalDatabaseSchema::newestWalkEndQuery()
{
    return kNewestWalkEnd;
}

const QString& LocalDatabaseSchema::walkedMessageSearchQuery()
{
    return kWalkedMessageSearch;
}

QString LocalDatabaseSchema::shortMessageSearchQuery(int prefixes)
{
    // The rows holding a trigram that begins with one of the prefixes: parameters 3 and 4 bound
    // the first prefix's terms, 5 and 6 the second's, …
    QStringList ranges;
    for (int i = 0; i < prefixes; ++i)
        ranges << QStringLiteral("SELECT doc FROM messages_search_terms WHERE term >= ?%1 AND term < ?%2")
                      .arg(3 + 2 * i)
                      .arg(4 + 2 * i);
    return QStringLiteral("SELECT m.chat_id, m.content, m.sent_at, c.name, c.color, c.icon, c.type FROM messages m"
                          " LEFT JOIN chats c ON c.id = CAST(m.chat_id AS INTEGER) AND CAST(c.id AS TEXT) = m.chat_id"
                          " WHERE m.rowid IN (") +
           ranges.join(QStringLiteral(" UNION ")) +
           QStringLiteral(") AND m.content LIKE ?1 ESCAPE '\\' AND m.paired_with IS NULL"
                          " ORDER BY +m.sent_at DESC, length(m.id) DESC, m.id DESC LIMIT ?2");
}

const QString& LocalDatabaseSchema::expiredMessagesCleanup()
{
    return kExpiredMessagesCleanup;
}

const QString& LocalDatabaseSchema::searchIndexMergeStep()
{
    return kSearchIndexMergeStep;
}

const QString& LocalDatabaseSchema::chatsByOwnActivityQuery()
{
    return kChatsByOwnActivity;
}

const QString& LocalDatabaseSchema::chatIdsQuery()
{
    return kChatIds;
}

const QString& LocalDatabaseSchema::newestMessageIdQuery()
{
    return kNewestMessageId;
}

const QString& LocalDatabaseSchema::chatUpsertStatement()
{
    return kChatUpsert;
}

void LocalDatabaseSchema::onCreate(sql::Database& db, int /*version*/)
{
    run(db, kCreateChats);
    run(db, kCreateChatActivityIndex);
    createMessagesTable(db);
    run(db, kCreateWallet);
    run(db, kCreateSyncMeta);
    createPointsTable(db);
    createMapGeoCacheTable(db);
    createDraftsTable(db);
}

void LocalDatabaseSchema::onUpgrade(sql::Database& db, int oldVersion, int /*newVersion*/)
{
    if (oldVersion < 2)
        createPointsTable(db);
    if (oldVersion < 3)
        createMapGeoCacheTable(db);
    if (oldVersion < 4) {
        // Older message rows lack the delivery state and are dropped. The next sync asks only for
        // what changed since the kept sync point, so a chat's older messages come back only when
        // the chat is opened and its pages are fetched again.
        run(db, "DROP TABLE IF EXISTS messages");
        createMessagesTable(db);
    }
    if (oldVersion == 4)
        run(db, "ALTER TABLE messages ADD COLUMN status TEXT NOT NULL DEFAULT 'sent'");
    if (oldVersion < 5)
        createDraftsTable(db);
    if (oldVersion == 4 || oldVersion == 5) {
        // The chat index of these files orders by time only; older files got the new one above.
        run(db, "DROP INDEX IF EXISTS idx_msg_chat");
        run(db, kCreateMessageIndex);
    }
    if (oldVersion >= 4 && oldVersion < 7) {
        // Older files have no local copy paired with a server copy: their column stays empty.
        run(db, "ALTER TABLE messages ADD COLUMN paired_with TEXT");
        run(db, kCreatePairedIndex);
    }
    if (oldVersion >= 4 && oldVersion < 8) {
        // A local copy of an older file is measured from its send time until it is sent again.
        run(db, "ALTER TABLE messages ADD COLUMN attempt_at INTEGER");
    }
    if (oldVersion < 9)
        run(db, kCreateChatActivityIndex);
    if (oldVersion >= 4 && oldVersion < 10) {
        // Earlier versions kept a request's time on the device's clock: read so, it moves to the
        // server's once the offset is measured (the older files above have no such time).
        run(db, "ALTER TABLE messages ADD COLUMN attempt_on_device INTEGER NOT NULL DEFAULT 0");
        run(db, "UPDATE messages SET attempt_on_device = 1 WHERE attempt_at IS NOT NULL");
    }
    if (oldVersion >= 4 && oldVersion < 11)
        run(db, kCreateCleanupIndexes);
    if (oldVersion == 11)
        run(db, kDropVersion11SearchIndex);
    if (oldVersion >= 4 && oldVersion < 12) {
        // The search's index is filled from the stored messages once; the triggers keep it after.
        run(db, kCreateSearchIndex);
        run(db, "INSERT INTO messages_search (messages_search) VALUES ('rebuild')");
        run(db, kCreateNewestIndex);
    }
    if (oldVersion >= 4 && oldVersion < 13)
        run(db, kMergeSearchIndexAside);
}

void LocalDatabaseSchema::createMessagesTable(sql::Database& db)
{
    run(db, kCreateMessages);
    run(db, kCreateMessageIndex);
    run(db, kCreatePairedIndex);
    run(db, kCreateSearchIndex);
    run(db, kMergeSearchIndexAside);
    run(db, kCreateNewestIndex);
    run(db, kCreateCleanupIndexes);
}

void LocalDatabaseSchema::createPointsTable(sql::Database& db)
{
    run(db, kCreatePoints);
    run(db, "CREATE INDEX IF NOT EXISTS idx_points_chat ON points(chat_id)");
    run(db, "CREATE INDEX IF NOT EXISTS idx_points_fav ON points(is_favorited)");
}

void LocalDatabaseSchema::createMapGeoCacheTable(sql::Database& db)
{
    run(db, kCreateMapGeoCache);
}

void LocalDatabaseSchema::createDraftsTable(sql::Database& db)
{
    run(db, kCreateDrafts);
}

}  // namespace zelmo
