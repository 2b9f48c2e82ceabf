/*
 * Keeps secure storage and preferences in maps and paths under a temporary directory, and puts
 * them in the process-wide registry. The registry is cleared both before the fakes are added and
 * when their owner goes, so two owners cannot overlap.
 */
#include "support/fake_platform.h"

#include "core/errors/app_exception.h"
#include "core/platform/plugin_registry.h"

#include <QDir>
#include <QFile>

namespace zelmo::test {

namespace {
// Runs before the map is touched, so a failed write or remove changes nothing, yet still counts as
// a call. The flag drops before the throw: one failure, then calls succeed again.
void maybeFail(FakeSecureStorage& s)
{
    ++s.calls;
    if (s.failNext) {
        s.failNext = false;
        throw AppException(QStringLiteral("Secure storage unavailable"));
    }
}
}  // namespace

QCoro::Task<std::optional<QString>> FakeSecureStorage::read(QString key)
{
    maybeFail(*this);
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<> FakeSecureStorage::write(QString key, QString value)
{
    maybeFail(*this);
    values.insert(key, value);
    co_return;
}

QCoro::Task<> FakeSecureStorage::remove(QString key)
{
    maybeFail(*this);
    values.remove(key);
    co_return;
}

std::optional<QString> FakePreferences::getString(const QString& key) const
{
    const QVariant v = values.value(key);
    // The stored type must match exactly: a number under this key reads as absent, though QVariant
    // could convert it. A missing key gives an invalid variant and ends here too.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<qint64> FakePreferences::getInt(const QString& key) const
{
    const QVariant v = values.value(key);
    // setInt stores a qint64, which QVariant holds as LongLong; a plain int put straight into the
    // map reads as absent.
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

std::optional<bool> FakePreferences::getBool(const QString& key) const
{
    const QVariant v = values.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

TempPathProvider::TempPathProvider() = default;

QString TempPathProvider::sub(const QString& name)
{
    const QString path = m_dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    // Repeated on each call, so a directory whose permissions a test changed is owner-only again
    // when next asked for.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString TempPathProvider::databasesDirectory()
{
    return sub(QStringLiteral("databases"));
}
QString TempPathProvider::temporaryDirectory()
{
    return sub(QStringLiteral("tmp"));
}
QString TempPathProvider::applicationSupportDirectory()
{
    return sub(QStringLiteral("support"));
}
QString TempPathProvider::documentsDirectory()
{
    return sub(QStringLiteral("documents"));
}

FakePlatform::FakePlatform()
{
    auto& r = PluginRegistry::instance();
    r.clear();
    r.add<SecureStorage>(secureStorage, QStringLiteral("secure_storage"));
    r.add<Preferences>(preferences, QStringLiteral("preferences"));
    r.add<PathProvider>(paths, QStringLiteral("path_provider"));
    // One object serves both interfaces, so the two agree on the databases directory.
    r.add<SqliteAccess>(paths, QStringLiteral("sqlite"));
}

FakePlatform::~FakePlatform()
{
    PluginRegistry::instance().clear();
}

}  // namespace zelmo::test
