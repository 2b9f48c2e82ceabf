#pragma once

#include <QString>

namespace zelmo {

// Directories of the application. Each exists when returned; the databases and temporary
// directories are private to the user (0700).
class PathProvider {
public:
    virtual ~PathProvider() = default;
    virtual QString databasesDirectory() = 0;
    virtual QString temporaryDirectory() = 0;
    virtual QString applicationSupportDirectory() = 0;
    virtual QString documentsDirectory() = 0;
};

}  // namespace zelmo
