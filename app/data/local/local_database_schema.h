#pragma once

#include <QString>

namespace zelmo {

namespace sql {
class Database;
struct OpenOptions;
}  // namespace sql

// Schema of the application store: the creation step of a new file and the upgrade steps of
// older versions. Each runs inside the wrapper's versioning transaction.
class LocalDatabaseSchema {
public:
    static constexpr int kVersion = 13;
    static QString fileName() { return QStringLiteral("zelmo_v1.db"); }

    // Opening at the current version: a new file runs the creation step, an older one the
    // upgrade steps.
    static sql::OpenOptions openOptions();

    // One page of a chat's messages as shown, newest first, ties by id; parameters: chat id,
    // limit, offset. The chat index holds exactly this order. A local copy paired with a server
    // copy is not shown: the server copy stands for it.
    static const QString& messagePageQuery();
    // The newest messages whose content is LIKE parameter 1 (escaped with "\"), with their
    // chats; parameter 2: limit.
    static const QString& messageSearchQuery();
    // The same answer through the search index, for a text of three characters or more;
    // parameters 1 and 2 as above, 3: the text as one phrase in double quotes (a quote doubled).
    static const QString& indexedMessageSearchQuery();
    // The same answer for a text of one or two characters, from the rows whose indexed text holds a
    // trigram beginning with one of `prefixes` prefixes (the text's characters in each case the
    // index may have folded them to); parameters 1 and 2 as above, then each prefix's terms as
    // from (inclusive) and to (exclusive) UTF-8 texts.
    static QString shortMessageSearchQuery(int prefixes);
    // The send time of the shown message at position parameter 1, newest first (none when fewer).
    static const QString& newestWalkEndQuery();
    // The same answer as the search above among the messages sent at parameter 3 or later, walked
    // newest first through their index: it stops at the limit's match.
    static const QString& walkedMessageSearchQuery();
    // Deletes the expired messages; parameter 1: now, 2: the oldest time a message without an
    // expiry keeps (ms).
    static const QString& expiredMessagesCleanup();
    // One step of the search index's merging (the file never merges it inside a write): about
    // parameter 1 pages of its segments merged. A step that found nothing to merge changes at
    // most one row (sqlite3_total_changes).
    static const QString& searchIndexMergeStep();
    // The ids of the first chats ordered by their own times (last message, update), newest first
    // and ties by id, off the chats' activity index; parameter 1: limit. A draft's time is left
    // out: the chats with drafts are looked at apart.
    static const QString& chatsByOwnActivityQuery();
    // Every stored chat's id, in no order.
    static const QString& chatIdsQuery();
    // The id of a chat's newest message in that order; parameter: chat id.
    static const QString& newestMessageIdQuery();
    // Writes one chat row: every column from the 22 parameters, in table order, except that a
    // stored last-message time newer than parameter 13 (the chat's update time) stays, and with
    // it the line and the unread count of that message.
    static const QString& chatUpsertStatement();

private:
    friend struct LocalDatabaseSchemaTestAccess;

    static void onCreate(sql::Database& db, int version);
    static void onUpgrade(sql::Database& db, int oldVersion, int newVersion);

    static void createPointsTable(sql::Database& db);
    static void createMapGeoCacheTable(sql::Database& db);
    static void createDraftsTable(sql::Database& db);
    static void createMessagesTable(sql::Database& db);
};

}  // namespace zelmo
