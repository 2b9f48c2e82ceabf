#pragma once

#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/path_provider.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/platform/sqlite_access.h"
#include "data/datasources/api_platform.h"
#include "data/datasources/signal/signal_storage.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace zelmo::test {

// In-memory secure storage; failNext makes the next call throw (a locked keychain).
class FakeSecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> values;
    bool failNext = false;
    int calls = 0;
};

class FakePreferences : public Preferences {
public:
    std::optional<QString> getString(const QString& key) const override;
    void setString(const QString& key, const QString& value) override { values[key] = value; }
    std::optional<qint64> getInt(const QString& key) const override;
    void setInt(const QString& key, qint64 value) override { values[key] = value; }
    std::optional<bool> getBool(const QString& key) const override;
    void setBool(const QString& key, bool value) override { values[key] = value; }
    bool contains(const QString& key) const override { return values.contains(key); }
    void remove(const QString& key) override { values.remove(key); }

    QMap<QString, QVariant> values;
};

// Directories under one temporary directory, removed with the object.
class TempPathProvider : public PathProvider, public SqliteAccess {
public:
    TempPathProvider();
    QString databasesDirectory() override;
    QString temporaryDirectory() override;
    QString applicationSupportDirectory() override;
    QString documentsDirectory() override;
    QString databasesPath() override { return databasesDirectory(); }
    QString root() const { return m_dir.path(); }

private:
    QString sub(const QString& name);
    QTemporaryDir m_dir;
};

// What the host's system-information plug-ins report, with values a test may change.
class FakeDeviceInfo : public DeviceInfo {
public:
    QString name = QStringLiteral("Linux");
    QString key = QStringLiteral("linux");
    QString device = QStringLiteral("test-host");
    QString platformName() const override { return name; }
    QString platformKey() const override { return key; }
    QString deviceName() const override { return device; }
};

class FakePackageInfo : public PackageInfo {
public:
    QString versionText = QStringLiteral("1.0.0");
    QString build = QStringLiteral("1");
    QString appName() const override { return QStringLiteral("Zelmo"); }
    QString packageName() const override { return QStringLiteral("zelmo"); }
    QString version() const override { return versionText; }
    QString buildNumber() const override { return build; }
};

// Fresh fakes with nothing kept, for a REST client a test never signs in with.
inline ApiPlatform emptyApiPlatform()
{
    return {std::make_shared<FakeSecureStorage>(), std::make_shared<FakePreferences>(),
            std::make_shared<FakeDeviceInfo>(), std::make_shared<FakePackageInfo>()};
}

// Registers both as the host does at start, for tests that start the application's own wiring.
inline void registerAppInfo(std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>(),
                            std::shared_ptr<FakePackageInfo> package = std::make_shared<FakePackageInfo>())
{
    PluginRegistry::instance().add<DeviceInfo>(std::move(device), QStringLiteral("device"));
    PluginRegistry::instance().add<PackageInfo>(std::move(package), QStringLiteral("package"));
}

// Registers the fakes above into the process-wide registry for one test, and clears it after.
class FakePlatform {
public:
    FakePlatform();
    ~FakePlatform();

    std::shared_ptr<FakeSecureStorage> secureStorage = std::make_shared<FakeSecureStorage>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<TempPathProvider> paths = std::make_shared<TempPathProvider>();
    // Handed to the REST client only; registerAppInfo registers them for the application's wiring.
    std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<FakePackageInfo> package = std::make_shared<FakePackageInfo>();

    // The fakes as the REST client takes them.
    ApiPlatform api() const { return {secureStorage, preferences, device, package}; }
    // The fakes as the Signal store takes them.
    SignalStorage signalStorage() const { return {secureStorage, paths, preferences}; }
};

}  // namespace zelmo::test
