/*
 * Runs the point details page with its real repository against the test server, while links,
 * shared texts and navigation are recorded instead of carried out. A test sets the scanner, files,
 * clock or timers it needs, calls show to build the window, waits with loaded, then acts on the
 * page. What the page did is read back from the launcher and share lists, from navigation and from
 * snack. The fixture shares ownership of the recorders with the page, so their lists can still be
 * read once the window is gone.
 */
#pragma once
// The point details page in a window with its overlay host, against the stand-in server, with
// the platform's location, launcher and share sheet replaced by recorders.
#include "core/async/scheduler.h"
#include "core/intl/locale_id.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/routes.h"
#include "core/platform/code_scanner.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/theme/app_theme.h"
#include "core/time/clock.h"
#include "data/repositories/point_details_repository_impl.h"
#include "texts/l10n/app_localizations.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/pages/points/point_details_parts.h"
#include "presentation/pages/points/event_create_page.h"
#include "presentation/pages/points/point_details_screen.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/await_task.h"
#include "support/fake_location.h"
#include "support/recording_navigator.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <cmath>

namespace zelmo::test {

using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

constexpr double kPointLat = 52.5221, kPointLng = 13.4135;  // seeded "Coffee Corner", owner alice

class RecordingLauncher : public UrlLauncher {
public:
    // Finishes without suspending and reports success, so the page takes its path for a link that
    // opened.
    QCoro::Task<bool> launch(QUrl url) override
    {
        opened << url;
        co_return true;
    }
    QList<QUrl> opened;
};

class RecordingShare : public ShareSheet {
public:
    // Only the text is kept; the second argument is dropped and cannot be checked by a test.
    QCoro::Task<> share(QString text, QString) override
    {
        shared << text;
        co_return;
    }
    QStringList shared;
};

// The page in a window with its overlay host, as the application shows it.
struct Shown {
    // Owns the widgets below it: screen is a child of root, so the plain pointers must not be used
    // after root is destroyed.
    std::unique_ptr<QWidget> root;
    PointDetailsScreen* screen = nullptr;
    OverlayHost* overlay = nullptr;
};

class PointDetailsTest : public RealtimeTest {
protected:
    // The device starts exactly on the seeded point, so there is no distance between the two until
    // a test moves it.
    std::shared_ptr<FakeLocation> location = std::make_shared<FakeLocation>(Position{kPointLat, kPointLng, 5});
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingShare> sharer = std::make_shared<RecordingShare>();
    std::shared_ptr<RecordingNavigator> nav = std::make_shared<RecordingNavigator>();
    // What the page gets back from a page it opened. Both are read when the navigator is called,
    // so a test may set them after show; left alone they give an empty std::any.
    std::any editResult;
    std::any createResult;

    // What the page opened: "edit:<point id>", "create-event:<point id>:<name>", "close" for a
    // router pop, else the navigator's own line.
    QStringList navigation() const
    {
        QStringList out;
        for (const auto& c : nav->calls) {
            // The payload is tested before the kind, and the pointer form of any_cast gives null
            // for another type instead of throwing, so the chain falls through. A Point with id 7
            // gives "edit:7"; event arguments for it give "create-event:7:Coffee Corner".
            if (const Point* point = std::any_cast<Point>(&c.extra))
                out << QStringLiteral("edit:") + QString::number(point->id());
            else if (const auto* args = std::any_cast<EventCreateArgs>(&c.extra))
                out << QStringLiteral("create-event:%1:%2").arg(args->pointId).arg(args->pointName);
            else if (c.kind == QLatin1String("pop"))
                out << QStringLiteral("close");
            else
                out << c.kind + QLatin1Char(' ') + c.target;
        }
        return out;
    }
    static QCoro::Task<std::any> ready(std::any value) { co_return value; }
    // Copied into the page's dependencies by show, so a test has to set these before that call;
    // otherwise the page gets null.
    std::shared_ptr<CodeScanner> scanner;
    std::shared_ptr<FileSelector> files;
    // The page's clock and timers; none: the installed clock and Qt timers.
    std::shared_ptr<const Clock> pageClock;
    std::shared_ptr<Scheduler> pageTimers;

    void SetUp() override
    {
        RealtimeTest::SetUp();
        serveTiles();
        location->afterRequest = LocationPermission::denied;
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
    }
    void TearDown() override
    {
        // Theme, layout direction and language belong to the whole process, so a test that changes
        // them would pass the change on to the next one.
        AppTheme::apply(*qApp, AppTheme::light());
        qApp->setLayoutDirection(Qt::LeftToRight);
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        // Queued events run here, before the base fixture is taken down.
        drainEvents();
        RealtimeTest::TearDown();
    }

    Shown show(const QString& pointId, int width = 400)
    {
        PointDetailsScreen::Dependencies d;
        d.data.points = std::make_shared<PointDetailsRepositoryImpl>(api);
        d.data.location = location;
        // The store and the socket stream go in as plain addresses, so the window has to be
        // destroyed before they are.
        d.data.store = &db;
        d.data.serverOrigin = server.origin();
        d.socket = &socket->stream();
        d.scanner = scanner;
        d.files = files;
        d.launcher = launcher;
        d.share = sharer;
        // A call carrying a Point is answered with editResult, every other call with createResult,
        // whatever its target.
        nav->answer = [this](const RecordingNavigator::Call& call) {
            return ready(std::any_cast<Point>(&call.extra) ? editResult : createResult);
        };
        Shown s;
        s.root = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(s.root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        s.screen = new PointDetailsScreen(PageContext{.navigator = nav, .clock = pageClock, .scheduler = pageTimers},
                                          std::move(d), pointId, s.root.get());
        layout->addWidget(s.screen);
        // Not added to the layout, so it takes no space from the page, and created after it.
        s.overlay = new OverlayHost(s.root.get());
        s.root->resize(width, 900);
        s.root->show();
        return s;
    }

    // Any mode but "loading" counts, so a true result does not prove that content is shown; a test
    // that needs content checks the mode as well. The viewer and the events are waited for
    // separately.
    static bool loaded(const Shown& s)
    {
        return waitUntil(
            [&] {
                return s.screen->mode() != QLatin1String("loading") && s.screen->controller()->viewerId() &&
                       !s.screen->controller()->eventsLoading();
            },
            10000);
    }

    static QString snack(const Shown& s) { return s.overlay->currentSnackBarText(); }

    static void save(QWidget* w, const QString& name)
    {
        // The pictures go under the build directory. A picture that cannot be written fails the
        // test but lets it go on.
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/artifacts/points");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

}  // namespace zelmo::test
