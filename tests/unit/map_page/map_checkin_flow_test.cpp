/*
 * Runs the map's check-in flow without a window: a recorder takes the place of the flow's effects,
 * gives scripted answers and logs what was asked of it. A test fills the recorder first, turns it
 * into a bundle of callbacks, runs the flow to its end and then reads the logs. The callbacks
 * point back into the recorder, so it must outlive the flow and stay at its address. The last test
 * changes the recorder while the flow is suspended, to take the page away midway.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "core/platform/location_service.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/map/map_checkin_flow.h"
#include "presentation/widgets/overlay_host.h"

#include <QWidget>
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_location.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;

namespace {

Chat chatAt(qint64 id, double lat, double lng)
{
    Chat::Data d;
    d.id = id;
    d.name = QStringLiteral("Chat %1").arg(id);
    ChatSquare::Data s;
    s.latitude = lat;
    s.longitude = lng;
    d.squares.append(ChatSquare(s));
    return Chat(std::move(d));
}

// Records every effect the flow has.
struct Recorder {
    std::shared_ptr<test::FakeLocation> location =
        std::make_shared<test::FakeLocation>(Position{40.71234, -74.00567, 5});
    QList<Chat> loaded;
    QList<Chat> mine;
    std::optional<QString> userChatsFailure;
    // While set, userChats() waits on it, which holds the flow at that step until the test
    // completes it. Null means no wait.
    std::shared_ptr<Completer<bool>> userChatsGate;
    bool dialogAnswer = true;
    bool joinAnswer = true;
    bool alive = true;

    QList<qint64> dialogChats;
    QPair<double, double> dialogPosition{0, 0};
    QList<qint64> joinAsked;
    QList<qint64> opened;
    QList<SnackBar> snacks;
    QList<bool> cellShown;  // true: a cell was drawn, false: cleared
    std::optional<QVector<LatLng>> lastCell;
    int finished = 0;

    // The failure is thrown after the gate, so a test can change the page's state before the error
    // arrives. A set failure wins over the list in mine.
    QCoro::Task<QList<Chat>> userChats()
    {
        if (userChatsGate)
            co_await userChatsGate->future();
        if (userChatsFailure)
            throw AppException(*userChatsFailure);
        QList<Chat> answer = mine;  // a copy: the recorder keeps its own
        co_return answer;
    }
    QCoro::Task<bool> dialog(QList<Chat> chats, double lat, double lng)
    {
        for (const Chat& c : chats)
            dialogChats << c.id();
        dialogPosition = {lat, lng};
        co_return dialogAnswer;
    }
    QCoro::Task<bool> join(Chat chat)
    {
        joinAsked << chat.id();
        co_return joinAnswer;
    }

    MapCheckinEffects effects()
    {
        // The callbacks read the recorder's fields when they are called, not when the bundle is
        // made, so a later change to alive reaches a flow that is already running.
        MapCheckinEffects fx;
        fx.location = location;
        fx.loadedChats = [this] { return loaded; };
        fx.userChats = [this] { return userChats(); };
        fx.checkinDialog = [this](QList<Chat> c, double lat, double lng) { return dialog(std::move(c), lat, lng); };
        fx.joinDialog = [this](Chat c) { return join(std::move(c)); };
        fx.openChat = [this](const Chat& c) { opened << c.id(); };
        fx.showSnackBar = [this](SnackBar b) { snacks << b; };
        // An empty optional clears the cell. A run that draws it logs true, then false; one
        // refused before drawing logs just false.
        fx.setCheckinCell = [this](std::optional<QVector<LatLng>> cell) {
            cellShown << cell.has_value();
            lastCell = cell;
        };
        fx.pageAlive = [this] { return alive; };
        fx.finished = [this] { ++finished; };
        return fx;
    }
};

const AppLocalizations l10n = AppLocalizations::current();

// The flag is set after the flow has returned normally; an exception out of the flow would skip
// it. The pointer must stay valid until this task ends.
QCoro::Task<> runAndFlag(MapCheckinEffects effects, bool* done)
{
    auto flow = runMapCheckin(std::move(effects));
    co_await std::move(flow);
    *done = true;
}

}  // namespace

TEST(MapCheckinFlow, LocationRefusalsEndWithTheLocationMessageAndAReset)
{
    // The last row would be granted if the flow asked, so a needless request there would show in
    // the count and in the outcome as well.
    struct Case {
        const char* what;
        bool enabled;
        LocationPermission first, afterRequest;
        int requests;
    } cases[] = {
        {"service off", false, LocationPermission::whileInUse, LocationPermission::whileInUse, 0},
        {"denied twice", true, LocationPermission::denied, LocationPermission::denied, 1},
        {"denied, then for ever", true, LocationPermission::denied, LocationPermission::deniedForever, 1},
        {"denied for ever", true, LocationPermission::deniedForever, LocationPermission::whileInUse, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        r.location->enabled = c.enabled;
        r.location->permission = c.first;
        r.location->afterRequest = c.afterRequest;
        awaitTask(runMapCheckin(r.effects()));
        // ASSERT leaves the test on a wrong count, so the index below cannot run past the list.
        ASSERT_EQ(r.snacks.size(), 1);
        EXPECT_EQ(r.snacks[0].text, l10n.checkinLocationError());
        EXPECT_EQ(r.location->requests, c.requests);
        EXPECT_TRUE(r.dialogChats.isEmpty());
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.cellShown, QList<bool>{false});
    }
}

TEST(MapCheckinFlow, MemberChatsOfTheCellGetTheDialogAtTheRawPosition)
{
    Recorder r;
    r.location->permission = LocationPermission::denied;  // granted on request
    // Chats 1, 3 and 4 own the cell of the position; chat 2 lies one cell further north. Of the
    // owners, 3 and 4 are also in mine, which names them in the opposite order and adds chat 9,
    // unknown to the map. The expected result is therefore 3, 4.
    r.loaded = {chatAt(1, 40.7149, -74.0051), chatAt(2, 40.7251, -74.0051), chatAt(3, 40.711, -74.009),
                chatAt(4, 40.713, -74.001)};
    r.mine = {chatAt(4, 0, 0), chatAt(3, 0, 0), chatAt(9, 0, 0)};
    awaitTask(runMapCheckin(r.effects()));
    EXPECT_EQ(r.dialogChats, (QList<qint64>{3, 4})) << "members owning the cell, in the map's order";
    EXPECT_EQ(r.dialogPosition, qMakePair(40.71234, -74.00567)) << "the raw position, not the cell centre";
    EXPECT_EQ(r.cellShown, (QList<bool>{true, false})) << "the cell is drawn while checking in, then cleared";
    ASSERT_EQ(r.snacks.size(), 1);
    EXPECT_EQ(r.snacks[0].text, l10n.checkinSuccessful());
    EXPECT_EQ(r.snacks[0].background, QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(r.finished, 1);

    Recorder cancelled;
    cancelled.loaded = r.loaded;
    cancelled.mine = r.mine;
    cancelled.dialogAnswer = false;
    awaitTask(runMapCheckin(cancelled.effects()));
    EXPECT_TRUE(cancelled.snacks.isEmpty()) << "a cancelled dialog says nothing";
    EXPECT_EQ(cancelled.finished, 1);
}

TEST(MapCheckinFlow, WithoutMembershipTheFirstOwnerIsOfferedToJoin)
{
    for (const bool join : {true, false}) {
        Recorder r;
        // Both chats own the cell and neither is in mine, so the one loaded first, 7, is asked
        // about. A refusal does not move on to 8.
        r.loaded = {chatAt(7, 40.7149, -74.0051), chatAt(8, 40.711, -74.009)};
        r.mine = {chatAt(1, 0, 0)};
        r.joinAnswer = join;
        awaitTask(runMapCheckin(r.effects()));
        EXPECT_EQ(r.joinAsked, QList<qint64>{7});
        EXPECT_EQ(r.opened, join ? QList<qint64>{7} : QList<qint64>{});
        EXPECT_TRUE(r.dialogChats.isEmpty());
        EXPECT_EQ(r.finished, 1);
    }
}

TEST(MapCheckinFlow, NoOwnerNoDataOrAFailureEachSayWhyAndReset)
{
    Recorder none;  // nothing loaded yet
    awaitTask(runMapCheckin(none.effects()));
    ASSERT_EQ(none.snacks.size(), 1);
    EXPECT_EQ(none.snacks[0].text, l10n.checkinNoChatInSquare());
    EXPECT_EQ(none.finished, 1);

    Recorder failing;
    failing.loaded = {chatAt(1, 40.7149, -74.0051)};
    failing.userChatsFailure = QStringLiteral("timeout");
    awaitTask(runMapCheckin(failing.effects()));
    ASSERT_EQ(failing.snacks.size(), 1);
    EXPECT_EQ(failing.snacks[0].text, l10n.checkinError(QStringLiteral("timeout")));
    EXPECT_EQ(failing.snacks[0].background, QColor(0xF4, 0x43, 0x36));
    // The cell is already drawn when the user's chats are fetched, so a failure there still has to
    // clear it.
    EXPECT_EQ(failing.cellShown, (QList<bool>{true, false}));
    EXPECT_EQ(failing.finished, 1);
}

TEST(MapCheckinFlow, APageThatWentAwayGetsNoMessageAndNoReset)
{
    Recorder r;
    r.loaded = {chatAt(1, 40.7149, -74.0051)};
    r.mine = {chatAt(1, 0, 0)};
    r.userChatsFailure = QStringLiteral("late");
    r.userChatsGate = std::make_shared<Completer<bool>>();
    bool done = false;
    auto task = runAndFlag(r.effects(), &done);
    // Lets the flow run up to the gate while the page is still alive, so that the page disappears
    // between the request and its failure.
    drainEvents();
    r.alive = false;
    r.userChatsGate->complete(true);
    awaitTask(std::move(task));
    EXPECT_TRUE(done);
    EXPECT_TRUE(r.snacks.isEmpty());
    EXPECT_EQ(r.finished, 0);
    // The single true shows that the flow had drawn the cell and then left the page alone, without
    // even clearing it.
    EXPECT_EQ(r.cellShown, QList<bool>{true});
}
