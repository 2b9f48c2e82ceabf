#pragma once

#include <QString>

#include <memory>

namespace zelmo {

namespace sql {
class Database;
}

// A worker thread's read-only connection to the store's file, kept from one task to the next:
// a new one reads the pages it needs from the file again. It is opened again for another opening
// of the store (each writing connection is one) or another file. Like every reader it never folds
// the journal in when it closes, so one left on a file moved aside cannot touch the new file's.
struct KeptReader {
    QString path;
    std::weak_ptr<sql::Database> opening;
    std::shared_ptr<sql::Database> db;

    // The connection to `path` for `opening`: the kept one, or a new one. Throws when it cannot open.
    sql::Database& open(const QString& filePath, const std::weak_ptr<sql::Database>& storeOpening);
};

}  // namespace zelmo
