// The points container and the points list page, over a repository the test answers.
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/theme/app_theme.h"
#include "core/intl/locale_id.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/points/points_bloc.h"
#include "presentation/pages/points/points_list_screen.h"
#include "support/event_loop.h"
#include "support/model_testers.h"
#include "support/recording_navigator.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Each request waits for the test to answer it.
class ScriptedPointRepository : public PointRepository {
public:
    // Held by shared pointer because two sides use it: the suspended request waits on the
    // completer while the test keeps the entry to complete it later, in whatever order it likes.
    struct Call {
        QString chatId;
        Completer<std::optional<QList<Point>>> answer;  // nullopt: fail
    };
    QCoro::Task<QList<Point>> getPointsByChatId(QString chatId) override
    {
        auto call = std::make_shared<Call>();
        call->chatId = chatId;
        // Recorded before the wait, so a test can wait for the number of calls to grow and know
        // that the request is ready to be answered.
        calls.push_back(call);
        const std::optional<QList<Point>> result = co_await call->answer.future();
        // A null answer becomes an exception, and its text is what the error state is expected to
        // carry as its message.
        if (!result)
            throw AppException(QStringLiteral("No connection"));
        co_return *result;
    }
    std::vector<std::shared_ptr<Call>> calls;
};

// Longitude is the same for every point, and fields not listed here keep their defaults. Names and
// descriptions are read as UTF-8, the category as Latin-1.
Point point(qint64 id, const char* name, const char* category, double lat, double rating, qint64 checkins,
            const char* description = "")
{
    Point::Data d;
    d.id = id;
    d.name = QString::fromUtf8(name);
    d.category = QString::fromLatin1(category);
    d.latitude = lat;
    d.longitude = 37.62;
    d.rating = rating;
    d.checkinCount = checkins;
    d.description = QString::fromUtf8(description);
    return Point(d);
}

// Condenses a state into one word, plus the number of points or the error text, so that a whole
// sequence can be compared as a list of strings.
QString kind(const PointsState& s)
{
    if (std::holds_alternative<PointsInitial>(s))
        return QStringLiteral("initial");
    if (std::holds_alternative<PointsLoading>(s))
        return QStringLiteral("loading");
    if (const auto* l = std::get_if<PointsLoaded>(&s))
        return QStringLiteral("loaded:%1").arg(l->points.size());
    // The error is assumed once the other three are ruled out; std::get throws if the state ever
    // gains another alternative.
    return QStringLiteral("error:") + std::get<PointsError>(s).message;
}

class PointsListTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedPointRepository> repo = std::make_shared<ScriptedPointRepository>();
    // Built from the repository, so it has to be declared after it: members are initialised in
    // declaration order.
    std::shared_ptr<PointsBloc> bloc = std::make_shared<PointsBloc>(std::make_shared<PointsUsecase>(repo));
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();

    void SetUp() override { AppLocalizations::load(LocaleId(QStringLiteral("en"))); }
    // Theme and language belong to the whole process, and the card test changes both. Without this
    // reset its last choices would carry over into whichever test runs next.
    void TearDown() override
    {
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        drainEvents();
    }

    // Creating the page is enough to request the chat's points; tests wait for the first call
    // without adding a load event themselves. Each page shares the fixture's container, so answers
    // given through the repository reach it.
    std::unique_ptr<PointsListScreen> makeScreen(const QString& chatId)
    {
        return std::make_unique<PointsListScreen>(PageContext{nav}, PointsListScreen::Dependencies{bloc}, chatId);
    }

    // Writes a picture under the build directory for a person to look at. The check covers only
    // that the file could be written; no pixels are compared.
    static void save(QWidget* w, const QString& name)
    {
        const QString dir = QStringLiteral(ZELMO_BINARY_DIR) + QStringLiteral("/artifacts/points");
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

}  // namespace

TEST_F(PointsListTest, TheNewestLoadWinsAndAFailureBecomesTheErrorState)
{
    QStringList seen;
    Subscription sub = bloc->listen([&](const PointsState& s) { seen << kind(s); });
    bloc->add(LoadPointsEvent(QStringLiteral("1")));
    bloc->add(LoadPointsEvent(QStringLiteral("2")));
    // Both requests must be open at once, otherwise the answers could not arrive in the wrong
    // order.
    ASSERT_TRUE(waitUntil([&] { return repo->calls.size() == 2; }));
    EXPECT_EQ(repo->calls[0]->chatId, QStringLiteral("1"));
    // The newer answer arrives first; the older one then must not replace it.
    repo->calls[1]->answer.complete(QList<Point>{point(1, "A", "cafe", 55.75, 4, 1)});
    drainEvents();
    // If this late answer were applied, its empty list would turn the state into "loaded:0".
    repo->calls[0]->answer.complete(QList<Point>{});
    drainEvents();
    EXPECT_EQ(kind(bloc->state()), QStringLiteral("loaded:1"));

    bloc->add(LoadPointsEvent(QString()));
    ASSERT_TRUE(waitUntil([&] { return repo->calls.size() == 3; }));
    EXPECT_EQ(repo->calls[2]->chatId, QString()) << "an empty chat id is passed on unchanged";
    repo->calls[2]->answer.complete(std::nullopt);
    drainEvents();
    EXPECT_EQ(kind(bloc->state()), QStringLiteral("error:No connection"));
    // Two loads started but only one result shows: the overtaken answer leaves no state behind,
    // not even a repeated one. The initial state is absent because the listener hears only changes
    // made after it subscribed.
    EXPECT_EQ(seen, (QStringList{"loading", "loading", "loaded:1", "loading", "error:No connection"}));
}

TEST_F(PointsListTest, ThePageFollowsTheContainerAndRetriesWithTheSameChat)
{
    auto screen = makeScreen(QStringLiteral("3"));
    screen->resize(400, 700);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return repo->calls.size() == 1; }));
    EXPECT_EQ(screen->mode(), QStringLiteral("loading"));
    repo->calls[0]->answer.complete(std::nullopt);
    // The page redraws when the container's state reaches it, a turn after the state changed.
    ASSERT_TRUE(waitUntil([&] { return screen->errorText() == QLatin1String("No connection"); }));
    EXPECT_EQ(screen->mode(), QStringLiteral("error"));
    // The retry has no chat id of its own to offer, so the second call shows that the page kept
    // the one it was created with.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return repo->calls.size() == 2; }));
    EXPECT_EQ(repo->calls[1]->chatId, QStringLiteral("3"));
    repo->calls[1]->answer.complete(QList<Point>{});
    // A successful answer with no points has its own mode, apart from both the list and the error,
    // and that mode offers the create button.
    ASSERT_TRUE(waitUntil([&] { return screen->mode() == QLatin1String("empty"); }));
    save(screen.get(), QStringLiteral("points_list_empty_400"));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    EXPECT_EQ(nav->lines(), QStringList{QStringLiteral("push /points/create-map")});
}

TEST_F(PointsListTest, CardsShowTheFormatsAndOpenTheirPoint)
{
    auto screen = makeScreen(QStringLiteral("1"));
    // Kept in a variable until the test ends, so it is still alive while the points arrive and the
    // language, theme and width change.
    const auto modelTesters = test::testModelsUnder(screen.get());
    const QList<Point> points{
        point(11, "Coffee Corner", "cafe", 55.75, 4, 12, "Espresso and cake, with a long description that wraps"),
        point(12, "Late Supper", "restaurant", 55.7612345, 4.55, 0),
        point(13, "Family Clinic", "clinic", -33.9, 3.2, 7),
        point(14, "Odd Thing", "custom", 0, 0, 0),
    };
    EXPECT_EQ(PointCardDelegate::coordinatesText(points[0]), QStringLiteral("55.7500, 37.6200"));
    // The count's words follow the language.
    for (const auto& [code, rating] : std::vector<std::pair<const char*, const char*>>{
             {"en", "4.0 (12 check-ins)"}, {"ru", "4.0 (отметок: 12)"}, {"de", "4.0 (Check-ins: 12)"}}) {
        // The text is built from the language loaded at the moment of the call, so loading has to
        // come first.
        AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        EXPECT_EQ(PointCardDelegate::ratingText(points[0]), QString::fromUtf8(rating)) << code;
    }
    ASSERT_TRUE(waitUntil([&] { return repo->calls.size() == 1; }));
    repo->calls[0]->answer.complete(points);
    // Two languages, two themes and two widths give eight pictures. All of them are taken from one
    // open page, so each pass also checks that it survives the switch.
    for (const char* code : {"en", "ar"}) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(code)));
        // The direction is an application-wide setting made by hand here, so it has to be put back
        // by hand after the loop.
        qApp->setLayoutDirection(QLatin1String(code) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        for (bool dark : {false, true}) {
            AppTheme::apply(*qApp, dark ? AppTheme::dark() : AppTheme::light());
            for (int width : {400, 800}) {
                screen->resize(width, 640);
                screen->show();
                ASSERT_TRUE(waitUntil([&] { return screen->mode() == QLatin1String("list"); }));
                // Lets queued layout and repaint work finish, so the picture does not show the
                // previous combination.
                drainEvents();
                save(screen.get(),
                     QStringLiteral("points_list_%1_%2_%3")
                         .arg(QString::fromLatin1(code), dark ? QStringLiteral("dark") : QStringLiteral("light"))
                         .arg(width));
            }
        }
    }
    qApp->setLayoutDirection(Qt::LeftToRight);
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    drainEvents();
    QListView* list = screen->list();
    // Stops the test when rows are missing, since the lines below index into the first two.
    ASSERT_EQ(list->model()->rowCount(), 4);
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list. Row 1 is the point with id 12. The last pass left the page 800 pixels wide,
    // so both card heights are compared at that width.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(nav->lines(), QStringList{QStringLiteral("push /point/12")}) << "outside the right pane: on the router";
    // A long description wraps: its card is taller than a card without one.
    EXPECT_GT(list->visualRect(list->model()->index(0, 0)).height(), second.height());
}
