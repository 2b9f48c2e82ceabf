#pragma once

#include <QString>

namespace zelmo {

// Where the local SQLite stores live (the platform's databases directory, private to the user).
class SqliteAccess {
public:
    virtual ~SqliteAccess() = default;
    virtual QString databasesPath() = 0;
};

}  // namespace zelmo
