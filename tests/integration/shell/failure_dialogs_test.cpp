// Paid and confirmed-only actions refused by the stand-in server: each opens the shared dialog
// for the server's reason (not a snack bar) and keeps what the user typed.

#include "core/async/detached.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/local/local_database.h"
#include "data/repositories/auth_user_repository.h"
#include "data/repositories/chat_placement_repository_impl.h"
#include "data/repositories/chat_repository_impl.h"
#include "data/repositories/checkin_repository_impl.h"
#include "data/repositories/point_editing_repository_impl.h"
#include "data/repositories/profile_repository_impl.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/checkin_usecase.h"
#include "domain/usecases/create_chat_usecase.h"
#include "domain/usecases/get_profile_usecase.h"
#include "domain/usecases/wallet_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/pages/chat_creation/chat_create_screen.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/pages/map/checkin_dialog.h"
#include "presentation/pages/point_create/point_create_page.h"
#include "presentation/pages/points/event_create_page.h"
#include "presentation/pages/profile/edit_profile_page.h"
#include "presentation/pages/wallet/wallet_screen.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/recording_navigator.h"
#include "support/stand_in_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zelmo;
using test::awaitTask;
using test::drainEvents;
using test::waitUntil;

namespace {

// The server's reason for a refusal: the test answers 402 for Funds and 403 for Email, and
// dialogFor expects a different title for each.
enum class Refusal { Funds, Email };

// Holds what the actions below share: data source, router, database and the window they put their
// pages in. The members are public because the actions are free functions that receive the
// fixture.
class FailureDialogsTest : public test::StandInServerTest {
public:
    std::shared_ptr<ApiDataSource> api;
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    // Declared ahead of the reference below, which is bound to it; members are initialised in the
    // order they are declared.
    std::unique_ptr<LocalDatabase> dbOwned = LocalDatabase::create();
    LocalDatabase& db = *dbOwned;
    std::unique_ptr<QWidget> window;
    // A child of the window, so this pointer holds only until the next freshWindow.
    OverlayHost* overlay = nullptr;

    void SetUp() override
    {
        serveTiles();
        // Loaded before any page is built; dialogFor later takes its expected titles from the same
        // texts.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
        // The database has to be open before topUp hands it to the wallet bloc.
        awaitTask(db.init(platform.paths->databasesPath()));
        signIn(1);
        freshWindow();
    }
    void TearDown() override
    {
        // The page goes while the data source, database and router still exist, and draining lets
        // the work it queued finish before those members are destroyed.
        window.reset();
        drainEvents();
    }

    // Swaps in an empty window with its own overlay. The old one is destroyed and its events
    // drained first, so nothing from the previous action reaches the new one. Every pointer to an
    // earlier page or dialog is invalid afterwards.
    void freshWindow()
    {
        window.reset();
        drainEvents();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        overlay = new OverlayHost(window.get());
        window->resize(420, 1200);
        window->show();
    }

    // Adding the page to the layout makes the window its parent and owner, which is why the
    // actions create pages with a plain new and never delete them.
    void place(QWidget* page) { window->layout()->addWidget(page); }

    // The shared dialog the refusal calls for, and no red snack bar.
    ::testing::AssertionResult dialogFor(Refusal refusal)
    {
        const AppLocalizations l10n = AppLocalizations::current();
        const QString title = refusal == Refusal::Funds ? l10n.insufficientFundsTitle() : l10n.emailNotVerified();
        // Polls, because the refusal arrives over the network. No overlay content, content of
        // another type or a dialog without the title label all yield null and count as "not yet",
        // so the check-in or username dialog on top does not end the wait.
        const bool opened = waitUntil(
            [&] {
                auto* dialog = qobject_cast<AlertDialogContent*>(overlay->topContent());
                auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("dialogTitle")) : nullptr;
                return label && label->text() == title;
            },
            10000);
        if (!opened)
            return ::testing::AssertionFailure() << "no \"" << title.toStdString() << "\" dialog";
        // Looked at only after the dialog is open, when the page has already reacted to the
        // refusal.
        if (!overlay->currentSnackBarText().isEmpty())
            return ::testing::AssertionFailure() << "snack bar: " << overlay->currentSnackBarText().toStdString();
        return ::testing::AssertionSuccess();
    }
};

// One action: show its page, fill the form, act; then whether the form kept its input.
struct Action {
    const char* name;
    const char* method;
    const char* path;
    // The refusals this action is tried with; each is a separate run on a fresh window.
    std::vector<Refusal> refusals;
    // Performs the action and returns a check to be called after the dialog has been seen. Most of
    // these checks hold a raw pointer to the page, so they must run before the window is replaced.
    std::function<std::function<bool()>(FailureDialogsTest&)> run;
};

// Fills in the point form and presses create. The check wants the form itself still visible as
// well as the name, since the page also has a map step.
std::function<bool()> createPoint(FailureDialogsTest& t)
{
    auto* page = new PointCreateMapPage(PageContext{standardNavigator(t.router, t.window.get())},
                                        {std::make_shared<PointEditingRepositoryImpl>(t.api)});
    t.place(page);
    PointLocationResult where;
    where.latitude = 52.5219;
    where.longitude = 13.4132;
    where.square.chatId = 1;
    // Hands over a location as if it had been picked on the map, and waits until the page has
    // taken it before the form is used.
    awaitTask(page->usePickedLocation(where));
    page->nameField()->setText(QStringLiteral("Night Kiosk"));
    QTest::mouseClick(page->createButton(), Qt::LeftButton);
    return
        [page] { return page->nameField()->text() == QLatin1String("Night Kiosk") && page->formView()->isVisible(); };
}

std::function<bool()> createEvent(FailureDialogsTest& t)
{
    EventCreatePage::Dependencies d;
    // The lambda holds its own reference to the data source, so a request still under way keeps it
    // alive.
    d.createEvent = [api = t.api](QString title, QString description, qint64 pointId, qint64 reward, qint64 max,
                                  DateTime start, DateTime end) {
        return api->createEvent(title, description, pointId, reward, max, start, end);
    };
    auto* page = new EventCreatePage(PageContext{standardNavigator(t.router, t.window.get())}, d,
                                     EventCreateArgs{1, QStringLiteral("Coffee Corner")});
    t.place(page);
    page->titleField()->setText(QStringLiteral("Free coffee"));
    page->rewardField()->setText(QStringLiteral("5"));
    page->maxField()->setText(QStringLiteral("20"));
    const DateTime now = DateTime::now();
    // The event starts one hour from now and ends two hours from now, so both times lie ahead and
    // in the right order.
    page->setStart(now.addSeconds(3600));
    page->setEnd(now.addSeconds(7200));
    QTest::mouseClick(page->submitButton(), Qt::LeftButton);
    return [page] {
        return page->titleField()->text() == QLatin1String("Free coffee") &&
               page->rewardField()->text() == QLatin1String("5");
    };
}

// Creates a chat through the real bloc and repositories. Navigation goes to a recording navigator
// here, so the fixture's router is not involved.
std::function<bool()> createChat(FailureDialogsTest& t)
{
    auto bloc = std::make_shared<ChatCreationBloc>(
        std::make_shared<CreateChatUsecase>(std::make_shared<ChatRepositoryImpl>(t.api)),
        std::make_shared<WalletRepositoryImpl>(t.api));
    auto* screen = new ChatCreateScreen(PageContext{std::make_shared<test::RecordingNavigator>()},
                                        {bloc, std::make_shared<ChatPlacementRepositoryImpl>(t.api)});
    t.place(screen);
    // The tap is emitted as a signal, which spares the test from turning coordinates into a pixel
    // on the widget.
    Q_EMIT screen->mapView()->mapTapped(LatLng{52.5555, 13.3555});  // a free square
    // Both halves are needed: before the check of the square has begun, "not checking" could
    // already be true, but there would be no squares yet.
    EXPECT_TRUE(waitUntil([&] { return !screen->isChecking() && !screen->squares().isEmpty(); }));
    screen->nameField()->setText(QStringLiteral("Corner Cafe"));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    return [screen] { return screen->nameField()->text() == QLatin1String("Corner Cafe"); };
}

// Presses the first buy button of the wallet. Refused for an unconfirmed e-mail, it must stop at
// the payment request.
std::function<bool()> topUp(FailureDialogsTest& t)
{
    WalletScreen::Dependencies d;
    auto repo = std::make_shared<WalletRepositoryImpl>(t.api);
    auto usecase = std::make_shared<WalletUsecase>(repo);
    d.wallet = std::make_shared<WalletBloc>(usecase, t.db);
    // The screen passes year then month, the use case takes month then year; both are integers, so
    // the compiler would not notice a mix-up.
    d.transactions = [usecase](int year, int month) { return usecase->getTransactions(month, year); };
    d.initPayment = [usecase](qint64 vantles) { return usecase->initRobokassaPayment(vantles); };
    // Reports success without opening a browser.
    d.openUrl = [](QUrl) -> QCoro::Task<bool> { co_return true; };
    auto* screen = new WalletScreen(
        PageContext{standardNavigator(t.router, [] { return static_cast<const QWidget*>(nullptr); })}, std::move(d));
    t.place(screen);
    QTest::mouseClick(screen->buyButton(0), Qt::LeftButton);
    return [] { return true; };  // nothing typed
}

// Opens the profile page and types a bio that is never saved successfully; saveProfile and
// changeUsername both start from here and later look for that text.
EditProfilePage* editProfile(FailureDialogsTest& t)
{
    EditProfilePage::Dependencies d;
    d.bloc =
        std::make_shared<ProfileBloc>(std::make_shared<GetProfileUsecase>(std::make_shared<AuthUserRepository>(t.api)));
    d.bloc->add(LoadProfileEvent{});
    // Leaves closing the bloc to the page, as nothing else here does it.
    d.closeBlocWithPage = true;
    d.usernames = UsernameService::over(std::make_shared<ProfileRepositoryImpl>(t.api));
    d.currentLanguage = [] { return QStringLiteral("en"); };
    d.setLanguage = [](const QString&) {};
    auto* page = new EditProfilePage(
        PageContext{standardNavigator(t.router, [] { return static_cast<const QWidget*>(nullptr); })}, std::move(d));
    t.place(page);
    // The page first loads the profile from the server. Typing waits for that, so the bio goes
    // into a form that already has its contents.
    EXPECT_TRUE(waitUntil([&] { return page->isInitialized(); }));
    page->bioField()->setPlainText(QStringLiteral("Night owl"));
    return page;
}

std::function<bool()> saveProfile(FailureDialogsTest& t)
{
    EditProfilePage* page = editProfile(t);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    return [page] { return page->bioField()->toPlainText() == QLatin1String("Night owl"); };
}

// Sends a new username from the input shown over the page. The check looks at the bio on the page
// beneath, which a refused name must not reset.
std::function<bool()> changeUsername(FailureDialogsTest& t)
{
    EditProfilePage* page = editProfile(t);
    QTest::mouseClick(page->changeUsernameButton(), Qt::LeftButton);
    QLineEdit* field = nullptr;
    // The condition also stores the field it finds. If the wait runs out the field stays null, and
    // the step below is skipped instead of crashing.
    EXPECT_TRUE(waitUntil([&] {
        QWidget* top = t.overlay->topContent();
        return top && (field = top->findChild<QLineEdit*>(QStringLiteral("usernameInput")));
    }));
    if (field) {
        QTest::keyClicks(field, QStringLiteral("alice_b"));
        // Return submits the name, with no button to look up.
        QTest::keyClick(field, Qt::Key_Return);
    }
    return [page] { return page->bioField()->toPlainText() == QLatin1String("Night owl"); };
}

// Shows the check-in dialog and stores its answer once it closes. The parameters are taken by
// value because this coroutine outlives the call that started it; a reference could dangle after
// the first suspension.
QCoro::Task<> openCheckin(QWidget* caller, QList<Chat> chats, std::shared_ptr<CheckinUsecase> usecase,
                          std::shared_ptr<AppNavigator> navigator, std::shared_ptr<std::optional<bool>> result)
{
    auto dialog = showCheckinDialog(OverlayHost::of(caller), std::move(chats), 52.5219, 13.4132, std::move(usecase),
                                    std::move(navigator));
    *result = co_await std::move(dialog);
}

std::function<bool()> checkIn(FailureDialogsTest& t)
{
    Chat::Data chat;
    chat.id = 1;
    chat.name = QStringLiteral("Old Town");
    auto usecase = std::make_shared<CheckinUsecase>(std::make_shared<CheckinRepositoryImpl>(t.api));
    QWidget* caller = t.window.get();
    // Empty until the dialog has answered; then false stands for "closed without a check-in".
    // Shared, because both the running coroutine and the returned check use it.
    auto shown = std::make_shared<std::optional<bool>>();
    // Started without waiting: the dialog closes only after the submit further down, so awaiting
    // it here would never end.
    detached(openCheckin(caller, {Chat(std::move(chat))}, usecase, standardNavigator(t.router, caller), shown),
             QStringLiteral("check-in dialog"));
    CheckinDialog* dialog = nullptr;
    // The assignment inside the condition is intended: it keeps the dialog as soon as it is on
    // top.
    EXPECT_TRUE(waitUntil([&] { return (dialog = qobject_cast<CheckinDialog*>(t.overlay->topContent())); }));
    if (dialog)
        dialog->submit();
    // The check-in dialog closes with "not done" before the explanation opens; its caller hears so
    // on a later turn of the event loop, which may come after the explanation is seen.
    return [shown] { return waitUntil([&] { return shown->has_value(); }) && **shown == false; };
}

}  // namespace

// Runs every action with each of its refusals. The order within a round matters: prepare the
// refusal, count earlier requests, act, wait for the dialog, check the input, and only then
// replace the window. The checks are EXPECTs, so one failing action does not hide the others.
TEST_F(FailureDialogsTest, RefusedPaidAndConfirmedOnlyActionsOpenTheirDialogAndKeepTheForm)
{
    // Top-up is tried only with the unconfirmed e-mail, since it is the action that buys funds.
    const std::vector<Action> actions = {
        {"point creation", "POST", "/api/points", {Refusal::Funds, Refusal::Email}, createPoint},
        {"event creation", "POST", "/api/events", {Refusal::Funds, Refusal::Email}, createEvent},
        {"chat creation", "POST", "/api/chats", {Refusal::Funds, Refusal::Email}, createChat},
        {"check-in", "POST", "/api/checkins", {Refusal::Funds, Refusal::Email}, checkIn},
        {"top-up", "POST", "/api/wallet/robokassa/init", {Refusal::Email}, topUp},
        {"profile save", "PUT", "/api/users/me", {Refusal::Funds, Refusal::Email}, saveProfile},
        {"profile username", "PUT", "/api/users/me/username", {Refusal::Funds, Refusal::Email}, changeUsername},
    };
    for (const Action& action : actions) {
        for (const Refusal refusal : action.refusals) {
            // Names the action and the refusal in any failure below, as all rounds share the same
            // lines.
            SCOPED_TRACE(std::string(action.name) +
                         (refusal == Refusal::Funds ? ", no money" : ", e-mail not confirmed"));
            if (refusal == Refusal::Funds)
                server.respondOnce(QString::fromLatin1(action.path), 402, R"({"error":"Insufficient Vantles"})",
                                   "application/json", QString::fromLatin1(action.method));
            else
                server.respondOnce(QString::fromLatin1(action.path), 403, R"({"error":"email_not_verified"})",
                                   "application/json", QString::fromLatin1(action.method));
            // The method matters beside the path: /api/users/me is also where the profile is read,
            // and that GET must neither receive the refusal meant for the PUT nor be counted with
            // it.
            const QString method = QString::fromLatin1(action.method), path = QString::fromLatin1(action.path);
            // The server keeps its requests across rounds, so only the difference counts: the
            // second point creation starts at 1 and must end at 2.
            const int sent = requestsTo(method, path);
            const std::function<bool()> inputKept = action.run(*this);
            EXPECT_TRUE(dialogFor(refusal));
            EXPECT_EQ(requestsTo(method, path), sent + 1) << "the refused request was sent once";
            EXPECT_TRUE(inputKept());
            // Also removes the open dialog, so the next round cannot mistake it for its own.
            freshWindow();
        }
    }
}
