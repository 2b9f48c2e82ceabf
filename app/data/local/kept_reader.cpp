#include "data/local/kept_reader.h"

#include "data/local/sqlite/database.h"

namespace zelmo {

namespace {

bool sameOpening(const std::weak_ptr<sql::Database>& a, const std::weak_ptr<sql::Database>& b)
{
    // By the owner: a kept reader keeps its opening's owner block, so no later opening shares it.
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

sql::Database& KeptReader::open(const QString& filePath, const std::weak_ptr<sql::Database>& storeOpening)
{
    if (!db || path != filePath || !sameOpening(opening, storeOpening)) {
        *this = {};
        sql::OpenOptions options;
        options.readOnly = true;
        db = sql::Database::open(filePath, options);
        path = filePath;
        opening = storeOpening;
    }
    return *db;
}

}  // namespace zelmo
