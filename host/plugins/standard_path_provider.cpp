/*
 * Works out the program's directories from the platform's standard locations and creates them on
 * request. Those for databases, temporary files and support data go through one helper that makes
 * them owner-only or throws; the documents directory is created if needed and otherwise left as it
 * is.
 */
#include "standard_path_provider.h"

#include "core/errors/app_exception.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace zelmo {

QString ensurePrivateDirectory(const QString& path)
{
    // mkpath() also succeeds when the directory exists, so repeated calls are fine and set the
    // mode again. Parents it creates keep the default mode.
    if (!QDir().mkpath(path))
        throw AppException(QStringLiteral("Cannot create directory ") + path);
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw AppException(QStringLiteral("Cannot restrict directory ") + path);
    return QDir(path).absolutePath();
}

QString StandardPathProvider::databasesDirectory()
{
    return ensurePrivateDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                  QStringLiteral("/databases"));
}

QString StandardPathProvider::temporaryDirectory()
{
    // A per-user directory under the cache location rather than the shared /tmp.
    return ensurePrivateDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                  QStringLiteral("/tmp"));
}

QString StandardPathProvider::applicationSupportDirectory()
{
    return ensurePrivateDirectory(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString StandardPathProvider::documentsDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The mode is not narrowed here: this folder belongs to the user and other programs use it
    // too.
    QDir().mkpath(dir);
    return dir;
}

}  // namespace zelmo
