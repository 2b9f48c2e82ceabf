#include "core/di/service_locator.h"
#include "core/theme/app_theme.h"
#include "core/locale/locale_service.h"
#include "core/platform/plugin_registry.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/repositories/dm_repository.h"
#include "data/sync/sync_service.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "data/repositories/chat_repository_impl.h"
#include "domain/repositories/checkin_repository.h"
#include "domain/repositories/map_repository.h"
#include "domain/repositories/message_repository.h"
#include "domain/repositories/notification_repository.h"
#include "domain/repositories/point_repository.h"
#include "domain/repositories/wallet_repository.h"
#include "domain/usecases/auth_usecase.h"
#include "domain/usecases/get_chats_usecase.h"
#include "presentation/app_host_view.h"
#include "presentation/bootstrap.h"
#include "presentation/di/startup_steps.h"
#include "data/repositories/auth_user_repository.h"
#include "presentation/di/injection_container.h"
#include "presentation/sign_in_listener.h"
#include "texts/l10n/app_localizations.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"
#include "support/fake_scheduler.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

QCoro::Task<> record(QStringList* log, QString step, bool fail)
{
    log->append(step);
    if (fail)
        throw AppException(step + QStringLiteral(" failed"));
    co_return;
}

struct RecordingStart {
    QStringList log;
    QSet<QString> failing;
    std::optional<QString> link = QStringLiteral("zelmo://chat/oldtown");

    StartupSteps steps()
    {
        StartupSteps s;
        auto step = [this](const char* name) {
            const QString n = QString::fromLatin1(name);
            return [this, n] { return record(&log, n, failing.contains(n)); };
        };
        s.initBackend = step("backend");
        s.initAnalytics = step("analytics");
        s.initLocator = step("locator");
        s.fetchChatListAhead = [this] { log << QStringLiteral("chat list ahead"); };
        s.initLocale = step("locale");
        s.startMapCacheCleanup = [this] { log << QStringLiteral("map cache cleanup"); };
        s.initialLink = [this] {
            log << QStringLiteral("initial link");
            return link;
        };
        s.runApp = [this](std::optional<QString> l) { log << QStringLiteral("run app ") + l.value_or(QString()); };
        s.storeFailed = [this](StoreFailure f) { log << QStringLiteral("store failed: ") + f.reason; };
        return s;
    }
};

}  // namespace

TEST(Startup, StepsRunInTheirOrderAndAFailingBackendIsIgnored)
{
    RecordingStart start;
    EXPECT_TRUE(awaitTask(bootstrap(start.steps())));
    EXPECT_EQ(start.log, (QStringList{"backend", "analytics", "locator", "chat list ahead", "locale",
                                      "map cache cleanup", "initial link", "run app zelmo://chat/oldtown"}));

    RecordingStart noBackend;
    noBackend.failing = {QStringLiteral("backend")};
    noBackend.link.reset();
    EXPECT_TRUE(awaitTask(bootstrap(noBackend.steps())));
    EXPECT_EQ(noBackend.log, (QStringList{"backend", "locator", "chat list ahead", "locale", "map cache cleanup",
                                          "initial link", "run app "}));
}

TEST(Startup, TheApplicationsStepsStartTheMapPreviewCleanUpWithoutWaitingForIt)
{
    test::FakePlatform platform;
    const QString dir = platform.paths->temporaryDirectory() + QStringLiteral("/map_cache");
    ASSERT_TRUE(QDir().mkpath(dir));
    auto write = [&](const char* name, int hoursAgo) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-hoursAgo * 3600),
                                  QFileDevice::FileModificationTime));
    };
    write("chat_1_msg_2_light.png", 49);
    write("chat_1_info_dark.png", 47);

    // The application's own steps; only those that would build the whole application record instead.
    RecordingStart recording;
    StartupSteps steps = defaultStartupSteps(nullptr);
    const StartupSteps recorded = recording.steps();
    steps.initAnalytics = recorded.initAnalytics;
    steps.initLocator = recorded.initLocator;
    steps.initLocale = recorded.initLocale;
    steps.runApp = recorded.runApp;
    EXPECT_TRUE(awaitTask(bootstrap(steps)));
    EXPECT_EQ(recording.log, (QStringList{"analytics", "locator", "locale", "run app "}));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(dir + QStringLiteral("/chat_1_msg_2_light.png")); }))
        << "a preview drawn 49 hours ago is deleted";
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/chat_1_info_dark.png"))) << "one of 47 hours stays";
}

TEST(Startup, AStoreThatCannotOpenStopsStartUpWithItsReason)
{
    RecordingStart start;
    start.failing = {QStringLiteral("locator")};
    EXPECT_FALSE(awaitTask(bootstrap(start.steps())));
    // The chosen language is restored (from the preferences) before the failure is shown.
    EXPECT_EQ(start.log, (QStringList{"backend", "analytics", "locator", "locale", "store failed: locator failed"}));
}

TEST(Startup, HostViewShowsTheStoreFailureAndReportsIt)
{
    test::FakePlatform platform;
    LocalDatabase::instance().closeForTesting();
    // A plain file where the databases directory should be: the store cannot be created.
    const QString blocked = platform.paths->root() + QStringLiteral("/blocked");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    class BlockedPaths : public test::TempPathProvider {
    public:
        explicit BlockedPaths(QString path) : m_path(std::move(path)) {}
        QString databasesDirectory() override { return m_path + QStringLiteral("/db"); }
        QString databasesPath() override { return databasesDirectory(); }
        QString m_path;
    };
    auto paths = std::make_shared<BlockedPaths>(blocked);
    PluginRegistry::instance().add<PathProvider>(paths, QStringLiteral("path_provider"));
    PluginRegistry::instance().add<SqliteAccess>(paths, QStringLiteral("sqlite"));

    AppHostView view;
    ASSERT_TRUE(waitUntil([&] { return view.startFailed() || view.isStarted(); }));
    EXPECT_TRUE(view.startFailed());
    EXPECT_FALSE(view.isStarted());
    EXPECT_EQ(view.app(), nullptr);
    auto* reason = view.findChild<QLabel*>(QStringLiteral("startFailureReason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->text().isEmpty());
    LocalDatabase::instance().closeForTesting();
}

// The update check runs after the first frame over the host's plug-ins. Where one it uses is
// missing (nothing here launches an installer), the check ends with a line in the log: nothing
// escapes into the event loop, where a loaded machine met it while a case still waited on a start.
TEST(Startup, AnUpdateCheckWithoutItsPlugInsLeavesTheEventLoopAlone)
{
    test::FakePlatform platform;
    test::registerAppInfo();
    LocalDatabase::instance().closeForTesting();
    {
        AppHostView view;
        ASSERT_TRUE(waitUntil([&] { return view.startFailed() || view.isStarted(); }));
        ASSERT_TRUE(view.isStarted());
        EXPECT_NO_THROW(drainEvents());
    }
    LocalDatabase::instance().closeForTesting();
    sl().reset();
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void overwrite(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// The page check's finding, awaited by polling the events: after Quit was pressed (the case's first
// round), a nested event loop ends as soon as it begins.
QCoro::Task<> keepFinding(QCoro::Task<std::optional<QString>> check, std::optional<std::optional<QString>>* out)
{
    *out = co_await std::move(check);
}

}  // namespace

// A store file that is not a database, and one that opens but whose pages do not hold together
// (found by the page check of the start before): start-up says so with the path, and offers to
// quit or to start again with an empty store.
TEST(Startup, ADamagedStoreCanBeLeftOrMovedAsideToStartAgain)
{
    for (const bool startAgain : {false, true}) {
        SCOPED_TRACE(startAgain ? "start again" : "quit");
        test::FakePlatform platform;
        LocalDatabase::instance().closeForTesting();
        const QString path = LocalDatabase::filePath(platform.paths->databasesPath());
        if (startAgain) {
            std::unique_ptr<LocalDatabase> writtenOwned = LocalDatabase::create();
            LocalDatabase& written = *writtenOwned;
            awaitTask(written.init(platform.paths->databasesPath()));
            QList<Message> messages;
            for (int i = 0; i < 300; ++i) {
                Message::Data d;
                d.id = QStringLiteral("m%1").arg(i);
                d.chatId = QStringLiteral("1");
                d.content = QString(500, QLatin1Char('x'));
                d.sentAt = DateTime::now();
                messages << Message(std::move(d));
            }
            awaitTask(written.insertMessages(messages));
            written.closeForTesting();
            // Pages in the middle of the file overwritten: the first pages still read well, so
            // the file opens, and the page check after a start finds the damage.
            overwrite(path, 3 * 4096, QByteArray(3 * 4096, '\xff'));
            std::unique_ptr<LocalDatabase> checkedOwned = LocalDatabase::create();
            awaitTask(checkedOwned->init(platform.paths->databasesPath()));
            std::optional<std::optional<QString>> finding;
            const QCoro::Task<> checking = keepFinding(checkedOwned->checkPages(), &finding);
            ASSERT_TRUE(waitUntil([&] { return finding.has_value(); }));
            EXPECT_TRUE(finding->has_value());
            checkedOwned->closeForTesting();
        } else {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'z'));
        }
        const QByteArray damaged = readAll(path);
        // Before the saved language is known, the system's: one of ours, or English.
        LocaleService::instance().resetForTests();
        LocaleService::instance().setSystemLocaleProvider(
            [startAgain] { return QString::fromLatin1(startAgain ? "ru_RU" : "sw_KE"); });

        AppHostView view;
        EXPECT_EQ(LocaleService::instance().current(), QString::fromLatin1(startAgain ? "ru" : "en"));
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        ASSERT_TRUE(waitUntil([&] { return view.startFailed() || view.isStarted(); }));
        ASSERT_TRUE(view.startFailed());
        auto* detail = view.findChild<QLabel*>(QStringLiteral("startFailureReason"));
        auto* again = view.findChild<QPushButton*>(QStringLiteral("startAgainButton"));
        auto* quit = view.findChild<QPushButton*>(QStringLiteral("quitButton"));
        ASSERT_TRUE(detail && again && quit);
        EXPECT_EQ(again->text(), AppLocalizations::current().storeStartAgain());
        EXPECT_EQ(quit->text(), AppLocalizations::current().quitApp());
        EXPECT_FALSE(detail->text().contains(QLatin1String("malformed"))) << "a sentence, not SQLite's text";
        const QString shownAside = detail->text().section(QLatin1Char('\n'), -1);
        EXPECT_TRUE(shownAside.startsWith(path + QStringLiteral(".damaged-"))) << shownAside.toStdString();

        // The keyboard works the page: the first choice has the focus, ringed, Tab moves on to
        // the next, and Enter presses the one it is on.
        ASSERT_TRUE(waitUntil([&] { return again->hasFocus(); }));
        EXPECT_TRUE(AppTheme::hasKeyboardFocus(again));
        if (!startAgain) {
            QTest::keyClick(again, Qt::Key_Tab);
            ASSERT_TRUE(quit->hasFocus());
            EXPECT_TRUE(AppTheme::hasKeyboardFocus(quit));
            bool pressed = false;
            QObject::connect(quit, &QPushButton::clicked, [&pressed] { pressed = true; });
            QTimer::singleShot(0, quit, [quit, &pressed] {
                QTest::keyClick(quit, Qt::Key_Return);
                if (!pressed)
                    QCoreApplication::exit(0);  // Enter did nothing: end the wait all the same
            });
            QEventLoop loop;
            EXPECT_EQ(loop.exec(), 1) << "Quit ends the program with a failure code";
            EXPECT_EQ(readAll(path), damaged) << "the file stays where it was";
            EXPECT_FALSE(QFileInfo::exists(shownAside));
            continue;
        }
        // Each choice whole, wide or narrow: side by side, the long Russian one was cut at both
        // ends in a narrow window (which could not even be made that narrow).
        for (const int width : {1280, 340}) {
            view.resize(width, 700);
            drainEvents();
            EXPECT_EQ(view.width(), width);
            EXPECT_GE(again->width(), again->sizeHint().width()) << width;
            EXPECT_GE(quit->width(), quit->sizeHint().width()) << width;
        }
        QTest::keyClick(again, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return view.isStarted(); }));
        EXPECT_FALSE(view.startFailed());
        EXPECT_EQ(readAll(shownAside), damaged) << "the damaged file is kept at the path shown";
        EXPECT_TRUE(LocalDatabase::instance().isOpen());
        EXPECT_TRUE(awaitTask(LocalDatabase::instance().getMessages(QStringLiteral("1"))).isEmpty());
        LocalDatabase::instance().closeForTesting();
        sl().reset();
    }
    LocaleService::instance().resetForTests();
}

// The page check reads the whole file: it waits until the first screen has settled, on the
// scheduler's clock, and then runs on the store the application opened.
TEST(Startup, ThePageCheckWaitsForTheFirstScreenToSettle)
{
    test::FakePlatform platform;
    test::registerAppInfo();
    LocalDatabase& store = LocalDatabase::instance();
    store.closeForTesting();
    const QString path = LocalDatabase::filePath(platform.paths->databasesPath());
    auto timers = std::make_shared<test::FakeScheduler>();
    setPageCheckScheduler(timers);
    const auto restore = qScopeGuard([] { setPageCheckScheduler(nullptr); });
    const StoreGeneration before = store.generation();
    {
        AppHostView view;
        ASSERT_TRUE(waitUntil([&] { return view.startFailed() || view.isStarted(); }));
        ASSERT_TRUE(view.isStarted());
        // No one is signed in: the start empties the store (a new file) before anything is checked.
        ASSERT_TRUE(waitUntil([&] { return !(store.generation() == before); }));
        EXPECT_EQ(timers->advance(kPageCheckDelay - std::chrono::milliseconds(1)), 0);
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-checked")));
        EXPECT_EQ(timers->advance(std::chrono::milliseconds(1)), 1);
        // A new file was never checked: the check is due, and keeps the time it found it sound. It
        // runs at idle priority, so on a busy machine it waits for a free core (and reads the file
        // twice when it began before the start's emptying put the new file in place).
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(path + QStringLiteral("-checked")); }, 60'000));
    }
    store.closeForTesting();
    sl().reset();
}

// The chosen language is kept with the preferences, apart from the store: a damaged store is
// reported in it, not in the system's.
TEST(Startup, ADamagedStoreIsReportedInTheChosenLanguage)
{
    test::FakePlatform platform;
    LocalDatabase::instance().closeForTesting();
    const QString path = LocalDatabase::filePath(platform.paths->databasesPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'z'));
    }
    platform.preferences->setString(LocaleService::preferenceKey, QStringLiteral("de"));
    LocaleService::instance().setSystemLocaleProvider([] { return QStringLiteral("en_GB"); });

    AppHostView view;
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.startFailed() || view.isStarted(); }));
    ASSERT_TRUE(view.startFailed());
    EXPECT_EQ(LocaleService::instance().current(), QStringLiteral("de"));
    QStringList labels;
    for (const QLabel* label : view.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains(QString::fromUtf8("Die lokalen Daten von Zelmo sind beschädigt")))
        << labels.join(" | ").toStdString();
    auto* again = view.findChild<QPushButton*>(QStringLiteral("startAgainButton"));
    auto* quit = view.findChild<QPushButton*>(QStringLiteral("quitButton"));
    ASSERT_TRUE(again && quit);
    EXPECT_EQ(again->text(), QStringLiteral("Mit leeren Daten neu starten"));
    EXPECT_EQ(quit->text(), QStringLiteral("Beenden"));
    LocalDatabase::instance().closeForTesting();
    LocaleService::instance().resetForTests();
}

TEST(ServiceLocator, LifetimesAndTheApplicationsRegistrations)
{
    test::FakePlatform platform;
    ServiceLocator& s = sl();
    s.reset();
    di::registerAll();

    // Factories build anew, lazy singletons once.
    EXPECT_NE(s.get<AuthUsecase>(), s.get<AuthUsecase>());
    EXPECT_EQ(s.get<ApiDataSource>(), s.get<ApiDataSource>());
    EXPECT_EQ(s.get<HttpClient>(), s.get<ApiDataSource>()->httpClient());
    EXPECT_EQ(s.lifetimeOf<GetChatsUsecase>(), ServiceLocator::Lifetime::factory);
    EXPECT_EQ(s.lifetimeOf<SocketDataSource>(), ServiceLocator::Lifetime::lazySingleton);

    // Authentication and user profile: two distinct objects of one class.
    std::shared_ptr<AuthRepository> auth = s.get<AuthRepository>();
    std::shared_ptr<UserRepository> users = s.get<UserRepository>();
    auto* authObject = dynamic_cast<AuthUserRepository*>(auth.get());
    auto* userObject = dynamic_cast<AuthUserRepository*>(users.get());
    ASSERT_NE(authObject, nullptr);
    ASSERT_NE(userObject, nullptr);
    EXPECT_NE(authObject, userObject);
    EXPECT_EQ(auth, s.get<AuthRepository>());

    // Use cases are new each time over one shared repository.
    EXPECT_NE(s.get<GetChatsUsecase>(), s.get<GetChatsUsecase>());
    EXPECT_EQ(s.get<ChatRepository>(), s.get<ChatRepository>());
    EXPECT_NE(dynamic_cast<ChatRepositoryImpl*>(s.get<ChatRepository>().get()), nullptr);
    for (bool registered : {s.isRegistered<MessageRepository>(), s.isRegistered<PointRepository>(),
                            s.isRegistered<CheckinRepository>(), s.isRegistered<WalletRepository>(),
                            s.isRegistered<MapRepository>(), s.isRegistered<NotificationRepository>()})
        EXPECT_TRUE(registered);

    EXPECT_EQ(s.lifetimeOf<SyncService>(), ServiceLocator::Lifetime::lazySingleton);
    EXPECT_EQ(s.lifetimeOf<DmRepository>(), ServiceLocator::Lifetime::lazySingleton);
    EXPECT_EQ(s.lifetimeOf<NotificationBloc>(), ServiceLocator::Lifetime::lazySingleton);
    EXPECT_EQ(s.lifetimeOf<WalletBloc>(), ServiceLocator::Lifetime::lazySingleton);

    // A type nobody registered is a programming error.
    struct Unregistered {};
    EXPECT_THROW(s.get<Unregistered>(), AppException);

    // A singleton is the object handed over.
    auto value = std::make_shared<int>(7);
    s.registerSingleton<int>(value);
    EXPECT_EQ(s.get<int>(), value);
    s.reset();
}

TEST(SignInListener, AuthenticatedStartsTheUserMachineryAndSignedOutStopsIt)
{
    QStringList log;
    bool syncRunning = false;
    int connections = 0;
    SignInActions actions;
    // Like the synchronisation service: a second start while running is ignored.
    actions.startSync = [&](qint64 id) {
        log << QStringLiteral("sync %1").arg(id);
        if (!syncRunning) {
            syncRunning = true;
            ++connections;
        }
    };
    actions.refreshUnreadCount = [&] { log << QStringLiteral("unread"); };
    actions.loadWallet = [&] { log << QStringLiteral("wallet"); };
    actions.initPush = [&] { log << QStringLiteral("push"); };
    actions.resetSync = [&] {
        log << QStringLiteral("reset");
        syncRunning = false;
    };

    User user = User::fromJson(Json::parse(
        R"({"id":1,"email":"alice@zelmo.test","name":"Alice","created_at":"2026-01-02T03:04:05Z","updated_at":"2026-01-02T03:04:05Z"})"));
    // A start with a stored sign-in: the cached user, then the refreshed one.
    onSignInState(actions, AuthLoading{});
    onSignInState(actions, Authenticated{user});
    onSignInState(actions, Authenticated{user});
    // One connection, and one request each for the badges: the second state only reaches the sync.
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(log, (QStringList{"sync 1", "unread", "wallet", "push", "sync 1"}));

    log.clear();
    for (const AuthState& quiet : std::vector<AuthState>{AuthInitial{}, AuthError{QStringLiteral("x")},
                                                         AuthInvalidCredentials{}, PasswordResetRequested{}})
        onSignInState(actions, quiet);
    EXPECT_TRUE(log.isEmpty());

    onSignInState(actions, AuthNotAuthenticated{});
    onSignInState(actions, Authenticated{user});
    EXPECT_EQ(connections, 2);  // signing in again after a reset starts anew
    EXPECT_EQ(log, (QStringList{"reset", "sync 1", "unread", "wallet", "push"}));
}
