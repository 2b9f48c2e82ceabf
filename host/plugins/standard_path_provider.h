#pragma once

#include "core/platform/path_provider.h"
#include "core/platform/sqlite_access.h"

namespace zelmo {

// QStandardPaths locations; each directory is created on demand, private ones as 0700.
class StandardPathProvider : public PathProvider, public SqliteAccess {
public:
    QString databasesDirectory() override;
    QString temporaryDirectory() override;
    QString applicationSupportDirectory() override;
    QString documentsDirectory() override;
    QString databasesPath() override { return databasesDirectory(); }
};

// Creates the directory (and parents) and restricts it to the owner. Throws AppException on failure.
QString ensurePrivateDirectory(const QString& path);

}  // namespace zelmo
