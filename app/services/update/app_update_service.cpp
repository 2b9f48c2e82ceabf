/*
 * Finds a newer installer, downloads it and starts it. fetchOffer filters the manifest's offer by
 * the installed build and the skipped version, and checkForUpdate lets this happen once per
 * object. downloadInstaller reuses a finished file or streams into a ".part" file that takes the
 * final name only when whole; markComplete then records path, size and hash in the preferences,
 * which isCompleteDownload compares on a later call. The manifest address and the check on
 * installer addresses both come from serverOrigin, so an installer must be on the manifest's host.
 */
#include "services/update/app_update_service.h"

#include "core/async/guard.h"
#include "core/config/app_config.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/path_provider.h"
#include "core/platform/preferences.h"
#include "core/platform/process_launcher.h"
#include "core/platform/url_launcher.h"
#include "data/datasources/http_client.h"
#include "data/datasources/update_manifest_source.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace zelmo {

namespace {

constexpr int kManifestTimeoutMs = 5000;
constexpr int kDownloadConnectTimeoutMs = 10000;
constexpr int kDownloadReceiveTimeoutMs = 600000;
const QString kDownloadedRecordKey = QStringLiteral("update_downloaded_installer");

// Runs on a worker thread, so it uses nothing but its argument. A file that cannot be opened or
// read gives an empty result, which never equals the 64 hex digits markComplete stores.
QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

QCoro::Task<> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

}  // namespace

// Fills in the defaults once, so later code can use platformKey and call exitProcess without
// checking; calling an empty std::function would throw.
AppUpdateService::AppUpdateService(Dependencies dependencies, Options options, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_options(std::move(options))
{
    if (m_options.platformKey.isEmpty())
        m_options.platformKey = QStringLiteral("linux");
    if (!m_deps.exitProcess)
        m_deps.exitProcess = [](int code) { QCoreApplication::exit(code); };
}

QString AppUpdateService::serverOrigin() const
{
    return m_options.serverOrigin.isEmpty() ? AppConfig::serverOrigin() : m_options.serverOrigin;
}

QString AppUpdateService::manifestUrl() const
{
    return serverOrigin() + QStringLiteral("/downloads/versions.json");
}

// Despite being const, this touches the disk: each call creates the directory if needed and
// applies the owner-only mode again, also to one left by an earlier run.
QString AppUpdateService::downloadDirectory() const
{
    QString dir = m_deps.paths->temporaryDirectory() + QStringLiteral("/updates");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

// "/downloads/app%201.run" gives "app 1.run"; "/downloads/a%2Fb.run" decodes to "a/b.run" and is
// refused, as is an address ending in "/", whose last segment is empty.
std::optional<QString> AppUpdateService::installerFileName(const QUrl& url)
{
    // The last segment as sent, then decoded: an encoded "/" must not hide a path.
    const QString encoded = url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (const QChar c : name) {
        // Format characters are invisible but can change how a name reads, for example the
        // right-to-left override. Refusing control characters also keeps line breaks out of the
        // name, which the line-based download record relies on.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return std::nullopt;
    }
    return name;
}

bool AppUpdateService::isAllowedInstallerUrl(const QUrl& url) const
{
    const QUrl server(serverOrigin());
    if (!url.isValid() || !server.isValid() || !url.userInfo().isEmpty() || url.host().isEmpty())
        return false;
    if (url.host().compare(server.host(), Qt::CaseInsensitive) != 0)
        return false;
    const QString scheme = url.scheme();
    // The port must match the server's when that is https too: a server on 8443 needs an installer
    // on 8443. For a plain http server, the https installer must be on 443.
    if (scheme == QLatin1String("https"))
        return url.port(443) == (server.scheme() == QLatin1String("https") ? server.port(443) : 443);
    if (scheme == QLatin1String("http") && server.scheme() == QLatin1String("http")) {
        const QHostAddress address(server.host());
        return !address.isNull() && address.isLoopback() && url.port(80) == server.port(80);
    }
    return false;
}

QCoro::Task<std::optional<UpdateOffer>> AppUpdateService::fetchOffer(QString languageCode)
{
    auto alive = guard(this);
    // Bound before the await: g++ 12 destroys temporaries inside a co_await expression twice.
    auto fetch = fetchUpdateManifest(manifestUrl(), kManifestTimeoutMs, m_options.platformKey, std::move(languageCode));
    std::optional<UpdateOffer> offer = co_await std::move(fetch);
    if (!alive || !offer)  // the options and preferences below are members
        co_return std::nullopt;
    bool numeric = false;
    qint64 installed = m_deps.packageInfo->buildNumber().toLongLong(&numeric);
    // A build number that is not a number counts as 0, so any offer with a positive build is
    // newer.
    if (!numeric)
        installed = 0;
    // With build 42 installed, an offer of 42 ends here and 43 goes on.
    if (offer->build <= installed)
        co_return std::nullopt;
    // A required update ignores the skip. The skip matches one exact version string, so the next
    // version is offered again.
    if (!offer->required && m_deps.preferences->getString(skippedVersionKey) == offer->version)
        co_return std::nullopt;
    co_return offer;
}

// The cheap checks on path and size come first, and the whole file is hashed only when both match.
// Members are used only before the await, so the guard check is left to the caller.
QCoro::Task<bool> AppUpdateService::isCompleteDownload(QString path) const
{
    const std::optional<QString> record = m_deps.preferences->getString(kDownloadedRecordKey);
    if (!record)
        co_return false;
    const QStringList parts = record->split(QLatin1Char('\n'));
    if (parts.size() != 3 || parts[0] != path)
        co_return false;
    if (QFileInfo(path).size() != parts[1].toLongLong())
        co_return false;
    // An installer is large: hash it away from the UI thread.
    const QByteArray recorded = parts[2].toLatin1();
    const QByteArray digest = co_await QtConcurrent::run(fileSha256, path);
    co_return digest == recorded;
}

// The record is three lines: path, size in bytes and hex digest. There is one record, so each
// finished download replaces the previous one, and an older installer under another name is
// fetched again.
void AppUpdateService::markComplete(const QString& path, qint64 size, const QByteArray& sha256Hex) const
{
    const QString record =
        path + QLatin1Char('\n') + QString::number(size) + QLatin1Char('\n') + QString::fromLatin1(sha256Hex);
    m_deps.preferences->setString(kDownloadedRecordKey, record);
}

QCoro::Task<std::optional<QString>> AppUpdateService::downloadInstaller(QString url)
{
    auto alive = guard(this);
    // Strict parsing makes a malformed address invalid instead of repairing it, and
    // isAllowedInstallerUrl then refuses it.
    const QUrl address(url, QUrl::StrictMode);
    if (!isAllowedInstallerUrl(address)) {
        qCWarning(lcShell).noquote() << "Update: installer address refused:" << url;
        co_return std::nullopt;
    }
    const std::optional<QString> name = installerFileName(address);
    if (!name) {
        qCWarning(lcShell).noquote() << "Update: installer address has no usable file name:" << url;
        co_return std::nullopt;
    }
    const QString target = downloadDirectory() + QLatin1Char('/') + *name;
    if (QFileInfo(target).isFile() && QFileInfo(target).size() > 0) {
        const bool complete = co_await isCompleteDownload(target);
        if (!alive)
            co_return std::nullopt;
        if (complete)
            co_return target;
    }

    // Data goes to a side file, so an interrupted download never leaves a partial file under the
    // final name.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcShell).noquote() << "Update: cannot write" << part << file.errorString();
        co_return std::nullopt;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkRequest request(address);
    // A redirect could leave the server's host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt applies this limit to time without any transferred bytes, not to the whole download, so a
    // slow but steady transfer can take longer than ten minutes.
    request.setTransferTimeout(kDownloadReceiveTimeoutMs);
    QNetworkReply* reply = HttpClient::networkManager()->get(request);
    // Becomes null if the reply is deleted during the wait, in which case it must not be touched
    // afterwards.
    QPointer<QNetworkReply> guardReply = reply;
    bool writeFailed = false;
    // Hashed as it arrives, so recording the download needs no second read of the file.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 written = 0;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    // The short timer runs until the response headers arrive, so it covers the server's first
    // answer as well as the connection.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &file, &writeFailed, &hash, &written] {
        const QByteArray chunk = reply->readAll();
        if (file.write(chunk) != chunk.size()) {
            writeFailed = true;
            // Aborting finishes the reply, which ends the wait below; writeFailed tells this case
            // from a network error.
            reply->abort();
            return;
        }
        hash.addData(chunk);
        written += chunk.size();
    });
    connectTimer.start(kDownloadConnectTimeoutMs);
    co_await qCoro(reply).waitForFinished();
    connectTimer.stop();
    if (!guardReply) {
        file.close();
        co_return std::nullopt;
    }
    QObject::disconnect(reply, nullptr, &file, nullptr);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Redirects are not followed, so one arrives as a finished reply without an error; only the
    // test for 200 rejects it.
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200 && !writeFailed;
    const QString errorText = reply->errorString();
    if (ok) {
        // Bytes can still be buffered after the last readyRead. They go through the same file,
        // hash and count, or the record would not match the file.
        const QByteArray rest = reply->readAll();
        if (file.write(rest) != rest.size())
            writeFailed = true;
        hash.addData(rest);
        written += rest.size();
    }
    // The readyRead lambda refers to locals of this coroutine, so it must not run again while the
    // reply waits for its deferred deletion.
    reply->disconnect();
    reply->deleteLater();
    // QFile buffers writes, so a full disk may show only here, after every write has reported
    // success.
    const bool flushed = file.flush();
    file.close();
    if (!alive || !ok || writeFailed || !flushed) {
        qCWarning(lcShell).noquote() << "Update: download failed:" << url << "status" << status
                                     << (writeFailed || !flushed ? QStringLiteral("(writing failed)") : errorText);
        QFile::remove(part);
        co_return std::nullopt;
    }
    // QFile::rename does not overwrite an existing file, so the old target has to go first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        qCWarning(lcShell).noquote() << "Update: the download could not be moved to" << target;
        co_return std::nullopt;
    }
    // Recorded last, once the file is in place. If the process ends before this, an older record
    // for the same path no longer fits different contents, and the file is downloaded again.
    markComplete(target, written, hash.result().toHex());
    co_return target;
}

QCoro::Task<bool> AppUpdateService::install(QString installerPath)
{
    auto alive = guard(this);
    auto launcher = m_deps.processLauncher;
    bool opened = false;
    try {
        // A launcher that throws counts as one that returned false. The fallback comes after the
        // handler because co_await is not allowed inside a catch block.
        opened = co_await launcher->openFile(installerPath);
    } catch (...) {
        qCWarning(lcShell).noquote() << "Update: starting the installer failed:" << currentExceptionText();
        opened = false;
    }
    if (!alive)
        co_return opened;
    if (opened) {
        co_await pause(300);
        // The service can be destroyed during the pause, so the guard is checked again before the
        // member is used.
        if (alive)
            m_deps.exitProcess(0);
        co_return true;
    }
    auto urls = m_deps.urlLauncher;
    bool launched = false;
    // The URL launcher is optional; without one the result is false.
    if (urls) {
        const QUrl fileUrl = QUrl::fromLocalFile(installerPath);
        try {
            launched = co_await urls->launch(fileUrl);
        } catch (...) {
            qCWarning(lcShell).noquote() << "Opening the installer failed:" << currentExceptionText();
        }
    }
    co_return launched;
}

void AppUpdateService::skipVersion(const QString& version)
{
    m_deps.preferences->setString(skippedVersionKey, version);
}

QCoro::Task<std::optional<UpdateOffer>> AppUpdateService::checkForUpdate(QString languageCode)
{
    if (m_hasRun)
        co_return std::nullopt;
    // Set before the await, so an overlapping call gets nothing. A failed fetch uses up the run as
    // well; fetchOffer itself has no such limit.
    m_hasRun = true;
    const std::optional<UpdateOffer> offer = co_await fetchOffer(languageCode);
    co_return offer;
}

}  // namespace zelmo
