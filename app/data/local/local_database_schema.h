#pragma once

#include <QString>

namespace zelmo {

namespace sql {
class Database;
}

// Schema of the application store: the creation step of a new file and the upgrade steps of
// older versions. Each runs inside the wrapper's versioning transaction.
struct LocalDatabaseSchema {
    static constexpr int kVersion = 5;
    static QString fileName() { return QStringLiteral("zelmo_v1.db"); }

    static void _onCreate(sql::Database& db, int version);
    static void _onUpgrade(sql::Database& db, int oldVersion, int newVersion);

    static void _createPointsTable(sql::Database& db);
    static void _createMapGeoCacheTable(sql::Database& db);
    static void _createDraftsTable(sql::Database& db);
    static void createMessagesTable(sql::Database& db);
};

}  // namespace zelmo
