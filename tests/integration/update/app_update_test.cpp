#include "core/intl/locale_id.h"
#include "core/platform/package_info.h"
#include "core/platform/process_launcher.h"
#include "core/platform/url_launcher.h"
#include "core/theme/app_theme.h"
#include "dev_server.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/update/update_flow.h"
#include "presentation/update/update_install_dialog.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "services/update/app_update_service.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;
using Json = nlohmann::ordered_json;

namespace {

// The installed build the manifest is compared with.
std::shared_ptr<test::FakePackageInfo> makePackage()
{
    // Build 5 lies just below the 6 that the tests usually offer, so offer(5) is the equal case
    // and offer(6) is an update.
    auto package = std::make_shared<test::FakePackageInfo>();
    package->build = QStringLiteral("5");
    return package;
}

// Plays both launchers, so one object shows the fallback: installing tries openFile first and,
// when that answers false, launch. A call is recorded even when its answer is false, and a test
// can flip the answers between two clicks.
class RecordingLauncher : public ProcessLauncher, public UrlLauncher {
public:
    bool opens = true;
    bool launches = true;
    QStringList opened;
    QList<QUrl> launched;
    // The path is taken by value, so the coroutine holds its own copy. Nothing is awaited, so the
    // recording is done once the call returns.
    QCoro::Task<bool> openFile(QString path) override
    {
        opened << path;
        co_return opens;
    }
    QCoro::Task<bool> launch(QUrl url) override
    {
        launched << url;
        co_return launches;
    }
};

class UpdateTest : public test::StandInServerTest {
protected:
    QTemporaryDir downloads;
    // The fakes are shared with the services, so a test can change one after a service is built
    // and read back what the service stored.
    std::shared_ptr<test::FakePreferences> prefs = std::make_shared<test::FakePreferences>();
    std::shared_ptr<test::FakePackageInfo> package = makePackage();
    std::shared_ptr<test::TempPathProvider> paths = std::make_shared<test::TempPathProvider>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    // Exit codes handed to the exit callback; empty means the program would still be running.
    QList<int> exits;
    // Declared last and so destroyed first, while exits, which its exit callback appends to, still
    // exists.
    std::unique_ptr<AppUpdateService> service;

    void SetUp() override
    {
        server.setDownloadsDir(downloads.path());
        writeFile(QStringLiteral("Zelmo-2.0.0.AppImage"), "installer bytes");
        service = makeService();
    }

    // The update check runs once per service object, so a new one stands for the next run of the
    // program. A skipped version carries over to it, because that is kept in prefs.
    std::unique_ptr<AppUpdateService> makeService()
    {
        AppUpdateService::Dependencies deps;
        deps.preferences = prefs;
        deps.packageInfo = package;
        deps.paths = paths;
        deps.processLauncher = launcher;
        deps.urlLauncher = launcher;
        // Recording the code keeps the flow from ending the test program itself.
        deps.exitProcess = [this](int code) { exits << code; };
        AppUpdateService::Options options;
        options.serverOrigin = server.origin();
        // Fixes which manifest entry is read, whatever system the tests run on.
        options.platformKey = QStringLiteral("linux");
        return std::make_unique<AppUpdateService>(std::move(deps), std::move(options));
    }

    // WriteOnly empties an existing file, so writing the same name again replaces its content. The
    // file is flushed and closed on return, before the server can be asked for it.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(downloads.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString installerUrl(const QString& name = QStringLiteral("Zelmo-2.0.0.AppImage")) const
    {
        return server.origin() + QStringLiteral("/downloads/") + name;
    }
    // Null notes leave the release_notes key out altogether, which is not the same as an empty
    // object.
    void writeManifest(Json platform, Json notes = Json{{"en", "Faster."}, {"ru", "Быстрее."}})
    {
        // The macos entry makes a wrong lookup visible: its build 1 is below the installed 5, so
        // reading it would offer nothing.
        Json manifest{{"platforms", {{"macos", {{"build", 1}}}, {"linux", std::move(platform)}}}};
        if (!notes.is_null())
            manifest["release_notes"] = std::move(notes);
        writeFile(QStringLiteral("versions.json"), QByteArray::fromStdString(manifest.dump()));
    }
    // Fills in all four fields with the right kinds. Tests of missing or wrong fields spell out
    // their own Json instead.
    Json offer(qint64 build, bool required = false, std::optional<QString> url = std::nullopt)
    {
        return Json{{"build", build},
                    {"version", "2.0.0"},
                    {"required", required},
                    {"url", (url ? *url : installerUrl()).toStdString()}};
    }
    // Counts requests and not successes: a request for a file the server does not have counts too.
    int downloadsOf(const QString& name)
    {
        int n = 0;
        for (const RecordedRequest& r : server.requests())
            n += r.path == QStringLiteral("/downloads/") + name;
        return n;
    }
};

}  // namespace

TEST_F(UpdateTest, OfferReadsTheManifest)
{
    writeManifest(offer(6));
    auto found = awaitTask(service->fetchOffer(QStringLiteral("de")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->build, 6);
    EXPECT_EQ(found->version, QStringLiteral("2.0.0"));
    EXPECT_EQ(found->releaseNotes, QStringLiteral("Faster.")) << "English when the language has none";
    EXPECT_EQ(awaitTask(service->fetchOffer(QStringLiteral("ru")))->releaseNotes, QStringLiteral("Быстрее."));

    // Only build and url are needed for an offer; version, required and the notes fall back to
    // empty or false. 7.9 gives 7, where rounding would give 8.
    writeManifest(Json{{"build", 7.9}, {"url", installerUrl().toStdString()}}, nullptr);
    found = awaitTask(service->fetchOffer(QStringLiteral("en")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->build, 7) << "a decimal build is truncated";
    EXPECT_EQ(found->version, QString());
    EXPECT_FALSE(found->required);
    EXPECT_EQ(found->releaseNotes, QString());
}

TEST_F(UpdateTest, NothingOfferedForEqualBuildSkippedVersionOrWrongKinds)
{
    writeManifest(offer(5));
    EXPECT_FALSE(awaitTask(service->fetchOffer(QStringLiteral("en")))) << "equal build";

    package->build = QStringLiteral("nightly");
    // The manifest is the one just turned down: 5 is not above 5, but it is above 0. The installed
    // build is read on each fetch, so changing the fake is enough.
    EXPECT_TRUE(awaitTask(service->fetchOffer(QStringLiteral("en")))) << "a build that is not a number counts as 0";
    package->build = QStringLiteral("5");

    writeManifest(offer(6));
    prefs->setString(AppUpdateService::skippedVersionKey, QStringLiteral("2.0.0"));
    EXPECT_FALSE(awaitTask(service->fetchOffer(QStringLiteral("en")))) << "skipped version";
    // The skip of 2.0.0 is still stored, so only the required flag differs from the refusal just
    // before.
    writeManifest(offer(6, true));
    EXPECT_TRUE(awaitTask(service->fetchOffer(QStringLiteral("en")))) << "a required update ignores the skip";

    // A numeric build and a url alone would be offered, so each object here fails on one field.
    // None has the text 2.0.0 as its version, so the skip still held in prefs cannot be what
    // refuses them.
    const std::vector<Json> wrong{
        Json{{"build", "6"}, {"url", installerUrl().toStdString()}},
        Json{{"build", 6}, {"version", 2}, {"url", installerUrl().toStdString()}},
        Json{{"build", 6}, {"required", "yes"}, {"url", installerUrl().toStdString()}},
        Json{{"build", 6}, {"url", 12}},
        Json{{"build", 6}, {"url", ""}},
        Json{{"build", 6}},
        Json::array({1, 2}),
    };
    for (const Json& platform : wrong) {
        SCOPED_TRACE(platform.dump());
        writeManifest(platform);
        EXPECT_FALSE(awaitTask(service->fetchOffer(QStringLiteral("en"))));
    }
    writeFile(QStringLiteral("versions.json"), "[1, 2]");
    EXPECT_FALSE(awaitTask(service->fetchOffer(QStringLiteral("en")))) << "a manifest that is not an object";
    QFile::remove(downloads.filePath(QStringLiteral("versions.json")));
    EXPECT_FALSE(awaitTask(service->fetchOffer(QStringLiteral("en")))) << "no manifest";
}

TEST_F(UpdateTest, DownloadIsPrivateAndUnsafeAddressesAreRefused)
{
    const std::optional<QString> path = awaitTask(service->downloadInstaller(installerUrl()));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(paths->temporaryDirectory()));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("installer bytes"));
    // In Qt's permission bits 0x0070 is the group and 0x0007 is everyone else. A folder open to
    // its owner alone, 0x7700, gives 0x7700 & 0x0077 = 0.
    EXPECT_EQ(QFileInfo(service->downloadDirectory()).permissions().toInt() & 0x0077, 0) << "only the user can enter";
    EXPECT_FALSE(QFile::exists(*path + QStringLiteral(".part")));

    // Port and path are those of the installer accepted above, so only the host name sets this
    // address apart.
    const QString other = QStringLiteral("http://localhost:%1/downloads/Zelmo-2.0.0.AppImage").arg(server.port());
    // The first four have no plain file name at the end: an empty one, a parent folder, and two
    // that decode to a/../b and a\b. The others differ in host or scheme.
    for (const QString& url :
         QStringList{server.origin() + QStringLiteral("/downloads/"), server.origin() + QStringLiteral("/downloads/.."),
                     server.origin() + QStringLiteral("/downloads/a%2F..%2Fb"),
                     server.origin() + QStringLiteral("/downloads/a%5Cb"), other,
                     QStringLiteral("https://elsewhere.example/Zelmo.AppImage"),
                     QStringLiteral("ftp://127.0.0.1/Zelmo.AppImage"), QStringLiteral("file:///etc/passwd")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(awaitTask(service->downloadInstaller(url)));
    }
    // An allowed address whose file does not exist also gives no path.
    EXPECT_FALSE(awaitTask(service->downloadInstaller(installerUrl(QStringLiteral("missing.AppImage")))));

    // Plain http only from a server that is itself plain http on loopback; https everywhere else.
    AppUpdateService::Options strict;
    strict.serverOrigin = QStringLiteral("http://zelmo.example");
    EXPECT_FALSE(AppUpdateService({prefs, package, paths, launcher, launcher, {}}, strict)
                     .isAllowedInstallerUrl(QUrl(QStringLiteral("http://zelmo.example/downloads/Z.AppImage"))));
    strict.serverOrigin = QStringLiteral("https://zelmo.example");
    AppUpdateService shipped({prefs, package, paths, launcher, launcher, {}}, strict);
    EXPECT_TRUE(shipped.isAllowedInstallerUrl(QUrl(QStringLiteral("https://zelmo.example/downloads/Z.AppImage"))));
    EXPECT_FALSE(shipped.isAllowedInstallerUrl(QUrl(QStringLiteral("http://zelmo.example/downloads/Z.AppImage"))));
    EXPECT_FALSE(shipped.isAllowedInstallerUrl(QUrl(QStringLiteral("https://zelmo.example.evil/Z.AppImage"))));
}

TEST_F(UpdateTest, OnlyACompleteOwnDownloadIsReused)
{
    const QString name = QStringLiteral("Zelmo-2.0.0.AppImage");
    // downloadDirectory() must have created the folder by now, or the file below could not be
    // opened for writing.
    const QString target = service->downloadDirectory() + QLatin1Char('/') + name;
    {
        // The inner block closes the file, so its bytes are on disk before the service looks at
        // it.
        QFile planted(target);
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
    }
    auto path = awaitTask(service->downloadInstaller(installerUrl()));
    ASSERT_TRUE(path);
    EXPECT_EQ(downloadsOf(name), 1) << "a file this client did not download is fetched again";
    awaitTask(service->downloadInstaller(installerUrl()));
    EXPECT_EQ(downloadsOf(name), 1) << "the complete download is reused";

    QFile changed(target);
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These are 15 bytes, as many as in "installer bytes", so comparing sizes would not notice the
    // change; the content has to be checked.
    changed.write("tampered bytes!");
    changed.close();
    awaitTask(service->downloadInstaller(installerUrl()));
    EXPECT_EQ(downloadsOf(name), 2) << "a changed file is not trusted";
    QFile again(target);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("installer bytes"));
}

TEST_F(UpdateTest, FlowOffersTheInstallerOnceAndInstallEndsTheProcess)
{
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    AppTheme::apply(*qApp, AppTheme::light());  // the style sheet sizes the texts
    writeManifest(offer(6));
    QWidget window;
    // The window owns the host as its child, so it is not deleted here.
    auto* host = new OverlayHost(&window);
    window.resize(900, 700);
    window.show();

    awaitTask(offerUpdate(service.get(), &window));
    EXPECT_TRUE(host->currentSnackBarText().startsWith(QStringLiteral("Downloading update 2.0.0")));
    // The task of offerUpdate may end before the download does, so the dialog is waited for.
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    auto* dialog = qobject_cast<UpdateInstallDialog*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->skipButton(), nullptr);
    auto* notes = dialog->findChild<QLabel*>(QStringLiteral("releaseNotes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), QStringLiteral("Faster."));
    EXPECT_EQ(QFontInfo(notes->font()).pixelSize(), 13);
    EXPECT_EQ(dialog->installButton()->property("variant").toString(), QStringLiteral("filled"));
    EXPECT_TRUE(host->dismissTop()) << "a non-required update can be dismissed";

    // The manifest still offers build 6 and nothing was skipped, so only the check already made by
    // this service keeps the dialog away.
    awaitTask(offerUpdate(service.get(), &window));
    EXPECT_EQ(host->modalCount(), 0) << "the check runs once per run";

    // The first service has used up its check, so the required offer needs a new one.
    auto required = makeService();
    writeManifest(offer(6, true));
    awaitTask(offerUpdate(required.get(), &window));
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    // The earlier dialog was dismissed, so its pointer must not be used again.
    dialog = qobject_cast<UpdateInstallDialog*>(host->topContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->skipButton(), nullptr);
    EXPECT_EQ(dialog->laterButton(), nullptr);
    EXPECT_FALSE(host->dismissTop()) << "a required update cannot be dismissed";

    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    // One entry, from this click: dismissing the first dialog opened nothing.
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_TRUE(launcher->opened[0].endsWith(QStringLiteral("/Zelmo-2.0.0.AppImage")));
}

TEST_F(UpdateTest, SkipRemembersTheVersionAndAFailedOpenKeepsRunning)
{
    writeManifest(offer(6));
    QWidget window;
    auto* host = new OverlayHost(&window);
    window.resize(900, 700);
    window.show();
    awaitTask(offerUpdate(service.get(), &window));
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    auto* dialog = qobject_cast<UpdateInstallDialog*>(host->topContent());
    ASSERT_NE(dialog, nullptr);

    // With openFile answering false, the click falls through to launch with a file URL. The
    // process ends only when openFile itself succeeds.
    launcher->opens = false;
    // Clears the download message, so that an empty text further down means the install step said
    // nothing.
    host->clearSnackBars();
    drainEvents();
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
    EXPECT_TRUE(launcher->launched[0].isLocalFile());
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(host->modalCount(), 1) << "the dialog stays open";
    // Gives a late message the chance to appear before the checks that there is none, shown or
    // queued.
    drainEvents();
    EXPECT_EQ(host->currentSnackBarText(), QString()) << "opened by the desktop, nothing to say";
    EXPECT_EQ(host->queuedSnackBars(), 0);

    // Nothing can open it: the dialog says so and where the file is.
    launcher->launches = false;
    // The same dialog is still usable. openFile fails again, so this click adds a second launch,
    // which now fails as well.
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return launcher->launched.size() == 2; }));
    const QString installer = launcher->launched[1].toLocalFile();
    // The message follows launch's answer, so it may not be there yet when the launch has been
    // recorded.
    ASSERT_TRUE(waitUntil([&] {
        return host->currentSnackBarText() == AppLocalizations::current().updateOpenFailed(installer);
    })) << host->currentSnackBarText().toStdString();
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(host->modalCount(), 1);

    QTest::mouseClick(dialog->skipButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(prefs->getString(AppUpdateService::skippedVersionKey), QStringLiteral("2.0.0"));
    EXPECT_EQ(host->modalCount(), 0);
}

TEST_F(UpdateTest, AFailedDownloadSaysSoAndOffersToTryAgainOrSkip)
{
    // This file is not written yet, so the download fails. Only the file name says 3.0.0; the
    // manifest's version stays 2.0.0, and that is what Skip stores at the end.
    const QString name = QStringLiteral("Zelmo-3.0.0.AppImage");
    writeManifest(offer(6, false, installerUrl(name)));
    QWidget window;
    auto* host = new OverlayHost(&window);
    window.resize(900, 700);
    window.show();

    awaitTask(offerUpdate(service.get(), &window));
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    auto* failed = qobject_cast<AlertDialogContent*>(host->topContent());
    ASSERT_NE(failed, nullptr) << "the missing installer is reported, not left at \"Downloading update\"";
    EXPECT_EQ(failed->objectName(), QStringLiteral("updateDownloadFailed"));
    EXPECT_FALSE(host->currentSnackBarText().startsWith(QStringLiteral("Downloading")))
        << "no longer claims to download";

    // Try again once the installer is there: the install dialog follows.
    writeFile(name, "installer bytes");
    // Action 1 tries again and action 0, used further down, skips the version.
    QTest::mouseClick(failed->action(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<UpdateInstallDialog*>(host->topContent()) != nullptr; }));
    // One request for the missing file and one for the retry.
    EXPECT_EQ(downloadsOf(name), 2);
    host->dismissTop();
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 0; }));

    // Skip remembers the version, so the next run offers nothing.
    auto next = makeService();
    // Both copies have to go: without the served one the download fails, and a complete earlier
    // download would be reused without asking the server, giving the install dialog instead.
    QFile::remove(downloads.filePath(name));
    QFile::remove(next->downloadDirectory() + QLatin1Char('/') + name);
    awaitTask(offerUpdate(next.get(), &window));
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 1; }));
    failed = qobject_cast<AlertDialogContent*>(host->topContent());
    ASSERT_NE(failed, nullptr);
    QTest::mouseClick(failed->action(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host->modalCount() == 0; }));
    EXPECT_EQ(prefs->getString(AppUpdateService::skippedVersionKey), QStringLiteral("2.0.0"));
}
