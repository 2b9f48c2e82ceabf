#pragma once

#include "data/datasources/update_manifest_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelmo {

class PackageInfo;
class PathProvider;
class Preferences;
class ProcessLauncher;
class UrlLauncher;

// Reads the version manifest from the server's web address (once per run), downloads a newer
// installer into a directory private to the user and opens it. Every failure gives nothing; the
// offer and the downloaded file are shown by presentation/update/update_flow.h.
class AppUpdateService : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<PackageInfo> packageInfo;
        std::shared_ptr<PathProvider> paths;
        std::shared_ptr<ProcessLauncher> processLauncher;
        std::shared_ptr<UrlLauncher> urlLauncher;
        // Ends the process after the installer was opened; empty: QCoreApplication::exit.
        std::function<void(int code)> exitProcess;
    };
    struct Options {
        QString serverOrigin;  // empty: AppConfig::serverOrigin()
        QString platformKey;   // empty: the platform's key ("linux" here)
    };

    static inline const QString skippedVersionKey = QStringLiteral("update_skipped_version");

    AppUpdateService(Dependencies dependencies, Options options, QObject* parent = nullptr);

    // The offer of this run for the UI language: fetched on the first call only, later calls
    // give nothing.
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdate(QString languageCode);

    // Steps of the flow, each ending in nothing on any failure.
    QCoro::Task<std::optional<UpdateOffer>> fetchOffer(QString languageCode);
    QCoro::Task<std::optional<QString>> downloadInstaller(QString url);

    // The file name an installer address may be saved under: its last path segment, refused
    // when empty, "." or "..", or holding a separator or a control character.
    static std::optional<QString> installerFileName(const QUrl& url);
    // Only https on the configured server's host (and port); plain http only when the server
    // itself is plain http on a loopback address (the local stand-in server).
    bool isAllowedInstallerUrl(const QUrl& url) const;
    // The private directory installers go to (created 0700).
    QString downloadDirectory() const;
    QString manifestUrl() const;

    // Opens the installer and ends the process. When the system command cannot start, the file is
    // handed to the URL launcher and the client keeps running. False when nothing opened it.
    QCoro::Task<bool> install(QString installerPath);
    void skipVersion(const QString& version);

    bool hasRun() const { return m_hasRun; }

private:
    QString serverOrigin() const;
    QCoro::Task<bool> isCompleteDownload(QString path) const;
    void markComplete(const QString& path, qint64 size, const QByteArray& sha256Hex) const;

    Dependencies m_deps;
    Options m_options;
    bool m_hasRun = false;
};

}  // namespace zelmo
