/*
 * Drives the chats list page through a real window against a test store, with a recording
 * navigator in place of real navigation and with searches and point loads answered by the fixture.
 * A test fills the store, opens the page with makePage, writes to the store or sends input, and
 * then compares what the page shows with what the store holds or what the navigator recorded.
 * Store changes reach the page through the event loop, so checks come after drainEvents or inside
 * waitUntil. The first test needs no page: it feeds successive orders to the list model alone and
 * counts the signals it sends.
 */
#include "core/async/completer.h"
#include "core/navigation/app_routes.h"
#include "core/theme/theme.h"
#include "core/time/clock.h"
#include "core/theme/tokens.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "core/layout/right_panel_controller.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/chats/universal_search_bar.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "support/recording_navigator.h"
#include "support/model_testers.h"
#include "unit/chats/held_rows.h"
#include "unit/store/store_fixture.h"
#include "support/chat_list_follow.h"

#include <QAbstractItemModelTester>
#include <QHash>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// One navigator call flattened to plain values, so that a test can compare the whole call with one
// ==. Fields a kind of call doesn't use stay empty, and a wrongly filled one then fails the
// comparison too.
struct NavCall {
    QString kind, target;
    std::optional<QString> chatId, pointId;
    QString extraText;
    bool operator==(const NavCall&) const = default;
};

// Every point carries the same tag, so tests tell points apart by id and name. The name is read as
// Latin-1, so keep it to plain characters.
Point point(qint64 id, const char* name)
{
    Point::Data d;
    d.id = id;
    d.name = QString::fromLatin1(name);
    d.tags = {QStringLiteral("coffee")};
    return Point(std::move(d));
}

// Holds everything the page is wired to, so a test can change the answers while the page is open:
// the lists, flags and held search are read at the time of each call, not when the page is built.
// The bloc is the exception: it is handed over in makePage, so a test that wants another one must
// replace it before that.
class ChatsListPageTest : public test::StoreTest {
protected:
    std::shared_ptr<test::RecordingNavigator> nav = std::make_shared<test::RecordingNavigator>();
    // A reference into the navigator, so setting it changes what the navigator itself holds. It is
    // bound once: nav has to be declared above it, and pointing nav at another object later would
    // leave this one tied to the old one.
    bool& wide = nav->wide;

    // The navigator's calls, the pane's pages as "pageId location".
    std::vector<NavCall> calls() const
    {
        std::vector<NavCall> out;
        // Only a "replace" keeps its ids, and only "replace" and "go" keep their extra text.
        // Opening the chat "oldtown" in the pane thus becomes {"pane", Pages::chat + "
        // /chats/oldtown", "oldtown", nullopt, "Old Town"}, while the same chat opened by route
        // becomes {"go", "/chats/oldtown", nullopt, nullopt, "Old Town"}.
        for (const auto& c : nav->calls) {
            if (c.kind == QLatin1String("replace"))
                out.push_back({QStringLiteral("pane"), c.target + QLatin1Char(' ') + c.state.location, c.chatId,
                               c.pointId, test::RecordingNavigator::extraText(c)});
            else if (c.kind == QLatin1String("pushOnTop"))
                out.push_back({QStringLiteral("panePush"), c.target + QLatin1Char(' ') + c.state.location, {}, {}, {}});
            else
                out.push_back({c.kind,
                               c.target,
                               {},
                               {},
                               c.kind == QLatin1String("go") ? test::RecordingNavigator::extraText(c) : QString()});
        }
        return out;
    }
    // What the two point loads return. A change here shows on the page only after something makes
    // it load again.
    QList<Point> own, favorites;
    bool pointsFail = false;
    // Counts calls of fetch, failed ones included; one full refresh adds two, one for each list.
    int pointLoads = 0;
    // Built in SetUp with a refresh that does nothing; the refresh failure test puts its own in
    // its place before opening the page.
    std::shared_ptr<ChatsListBloc> bloc;
    std::unique_ptr<ChatsListPage> page;
    // Watch the models under the page for broken row signals for as long as they are held here; a
    // second makePage replaces them.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> modelTesters;

    void SetUp() override
    {
        StoreTest::SetUp();
        // The last argument is the refresh the bloc runs. This one ends at once and writes
        // nothing, so the rows a test sees are those it stored itself.
        bloc = std::make_shared<ChatsListBloc>(store, store, []() -> QCoro::Task<> { co_return; });
    }
    void TearDown() override
    {
        // The page goes first, and the events it left queued run while the fixture's store and
        // bloc are still there.
        page.reset();
        drainEvents();
    }

    QCoro::Task<QList<Point>> fetch(bool mine)
    {
        // Counted before the failure is thrown, so a load that fails is still seen as asked for.
        ++pointLoads;
        if (pointsFail)
            throw AppException(QStringLiteral("offline"));
        // The answer is copied out of the fixture, so a test may clear or refill the list
        // afterwards without touching what this load returns.
        QList<Point> copy = mine ? own : favorites;
        co_return copy;
    }

    // Server searches answer at once unless held.
    std::shared_ptr<Completer<SearchResultDto>> heldSearch;
    QCoro::Task<SearchResultDto> serverSearch()
    {
        // The local copy keeps the completer alive while the search waits on it, even if the test
        // points heldSearch at another one meanwhile.
        if (auto held = heldSearch)
            co_return co_await held->future();
        co_return SearchResultDto();
    }

    RightPanelController pane;  // what is open beside the list

    // Opens the page and runs its first load to the end of the queued events. Whatever has to be
    // in place for that load (stored chats, theme, clock, another bloc) must be set up before the
    // call. Without a parent the page is a window of its own.
    void makePage(QWidget* parent = nullptr, std::shared_ptr<Scheduler> timers = nullptr)
    {
        ChatsListPage::Dependencies d;
        d.bloc = bloc;
        // The page gets the address of the fixture's store, which must therefore outlive it.
        d.store = &store;
        d.myPoints = [this] { return fetch(true); };
        d.favoritePoints = [this] { return fetch(false); };
        d.serverSearch = [this](QString) { return serverSearch(); };
        d.localSearch = [this](QString q) { return searchStoredMessages(&store, std::move(q)); };
        d.pane = &pane;
        PageContext context{nav};
        context.scheduler = std::move(timers);
        page = std::make_unique<ChatsListPage>(std::move(context), std::move(d), parent);
        // Attached before the load below, so that the first filling of the list is checked as
        // well.
        modelTesters = test::testModelsUnder(page.get());
        // The size doesn't decide between the narrow and the wide layout in these tests; the
        // navigator's wide flag does.
        page->resize(400, 700);
        page->show();
        bloc->add(LoadChatsEvent{});
        drainEvents();
    }

    // The rows the list shows, read as it reads them.
    QList<ChatRow> shownRows() const
    {
        QList<ChatRow> rows;
        for (int row = 0; row < page->chatModel()->rowCount(); ++row)
            rows << page->chatModel()->rowAt(row);
        return rows;
    }
    // Goes through data() as a view does, whereas shownRows takes the typed rows, so the title
    // check covers the role the view asks for.
    QString shownTitle(int row) const
    {
        return page->chatModel()->data(page->chatModel()->index(row), Qt::DisplayRole).toString();
    }

    void clickRow(int row)
    {
        // The rectangle is in viewport coordinates and lies outside the viewport for a row
        // scrolled away, so scroll the row into view before calling this.
        const QRect r = page->chatList()->visualRect(page->chatList()->model()->index(row, 0));
        QTest::mouseClick(page->chatList()->viewport(), Qt::LeftButton, {}, r.center());
    }
};

}  // namespace

// Each case starts from the order the one before it left, so the cases depend on their sequence:
// adding, dropping or moving one changes the counts expected of the next.
TEST(ChatListModelTest, ANewListIsAppliedAsRowMovesInsertsRemovalsAndChangesNeverAReset)
{
    const auto chat = [](qint64 id, const char* line = "") {
        Chat::Data d = test::makeChat(id, 1000).data();
        d.lastMessage = QString::fromLatin1(line);
        return Chat(std::move(d));
    };
    // The model reads its rows through this object, so it is declared first and outlives the
    // model.
    test::HeldRows held;
    ChatListModel model(held.reader());
    // In Fatal mode a signal that doesn't match the model's real rows stops the test run at once,
    // even when the final order would come out right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<Chat> base;
    for (qint64 id = 1; id <= 8; ++id)
        base << chat(id);
    model.setOrder(held.hold(base));

    // The last four numbers count signals, not rows. Going from {9, 1, 2, 6, 3, 5, 7, 8} to {8, 3,
    // 9, 1, 2, 6, 5, 7} takes two moves, for 8 and for 3, and one change for the new line of 3.
    // Removing all eight rows in "everything gone" is a single removal, because they form one run.
    struct Case {
        const char* what;
        std::vector<qint64> order;
        qint64 changed;  // the chat whose line changes (0: none)
        int moves, inserts, removals, changes;
    };
    const Case cases[] = {
        {"one chat lifted to the top", {6, 1, 2, 3, 4, 5, 7, 8}, 6, 1, 0, 0, 1},
        {"the same list again", {6, 1, 2, 3, 4, 5, 7, 8}, 0, 0, 0, 0, 0},
        {"a chat moved down", {1, 2, 6, 3, 4, 5, 7, 8}, 0, 1, 0, 0, 0},
        {"a line changed in place", {1, 2, 6, 3, 4, 5, 7, 8}, 4, 0, 0, 0, 1},
        {"a new chat and a chat gone", {9, 1, 2, 6, 3, 5, 7, 8}, 0, 0, 1, 1, 0},
        {"two chats lifted at once", {8, 3, 9, 1, 2, 6, 5, 7}, 3, 2, 0, 0, 1},
        {"everything gone", {}, 0, 0, 0, 1, 0},
        {"everything back", {2, 1}, 0, 0, 1, 0, 0},  // one run of rows
    };
    QList<Chat> current = base;
    for (const Case& c : cases) {
        QList<Chat> next;
        for (const qint64 id : c.order) {
            const auto old = std::find_if(current.begin(), current.end(), [id](const Chat& x) { return x.id() == id; });
            // The changed chat gets the case's title as its new line, and a chat already listed is
            // passed on as it was, so that no other row has a reason to report a change. A chat
            // not in the last list, such as 9 or the two that come back, is made anew.
            next << (id == c.changed ? chat(id, c.what) : old != current.end() ? *old : chat(id));
        }
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The rows shown are read as a view reads them, and read again after the list.
        for (int row = 0; row < model.rowCount(); ++row)
            static_cast<void>(model.rowAt(row));
        model.setOrder(held.hold(next));
        // As vectors: Qt's own comparison of an empty list with one never allocated hands memcmp a null.
        EXPECT_EQ(std::vector<qint64>(model.ids().begin(), model.ids().end()), c.order) << c.what;
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.rowAt(row), ChatRow::of(next[row])) << c.what;
        EXPECT_EQ(resets.size(), 0) << c.what;
        EXPECT_EQ(moves.size(), c.moves) << c.what;
        EXPECT_EQ(inserts.size(), c.inserts) << c.what;
        EXPECT_EQ(removals.size(), c.removals) << c.what;
        EXPECT_EQ(changes.size(), c.changes) << c.what;
        current = next;
    }
}

// The three states come in turn: a store with nothing in it at opening gives the spinner, the
// first chats give the list, and clearing the store after that gives the empty page, not the
// spinner again.
TEST_F(ChatsListPageTest, ShowsSpinnerThenTheStoredChatsInTheStoreOrder)
{
    makePage();
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("spinner")) << "nothing stored yet";
    // The second argument is the chat's time and the latest comes first, so chat 2 at 3000 stands
    // above chat 1 at 2000.
    run(store.upsertChats({test::makeChat(1, 2000), test::makeChat(2, 3000)}));
    drainEvents();
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("list"));
    ASSERT_EQ(page->chatModel()->rowCount(), 2);
    EXPECT_EQ(page->chatModel()->rowAt(0).id(), 2);

    run(store.clearAll());
    drainEvents();
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("empty"));
}

// Makes random bursts of writes and checks after each that the rows the page kept up step by step
// equal a full read of the store. A row missed, doubled or misplaced by one update shows in the
// round it happens in.
TEST_F(ChatsListPageTest, RowsFollowTheStoresChangesAndMatchAFullReadAfterEachBurst)
{
    QList<Chat> chats;
    for (int i = 1; i <= 20; ++i)
        chats << test::makeChat(i, 1000 + (i % 5) * 10);  // equal times: the id breaks ties
    run(store.upsertChats(chats));
    makePage();
    ASSERT_EQ(page->chatModel()->rowCount(), 20);
    QSignalSpy resets(page->chatModel(), &QAbstractItemModel::modelAboutToBeReset);
    quint32 seed = 11;
    // A small generator with a fixed seed, so a failing round can be run again. Unsigned
    // arithmetic wraps, and the upper half of the seed is used. Starting from 11, the first call
    // makes the seed 3548745448, whose upper half is 54149; 54149 % 4 is 1, so the first round
    // makes two writes.
    const auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    // The tasks are dropped, not awaited, and nothing drains the events between writes, so the
    // page has to take in the burst as a whole.
    const auto drop = [](auto task) { static_cast<void>(task); };  // writes finish before they return
    for (int round = 0; round < 40; ++round) {
        for (int k = 0, writes = 1 + next(4); k < writes; ++k) {
            const QString id = QString::number(1 + next(22));  // 21 and 22 are not stored
            // Upserts draw ids up to 24 but removals only up to 22, so chats 23 and 24 stay in the
            // list once they have come in. Drafts and messages may name a chat that isn't stored,
            // which must leave the list as it is.
            switch (next(8)) {
            case 0: drop(store.upsertChat(test::makeChat(1 + next(24), 500 + next(3000)))); break;
            case 7: {  // a page of chats, as a sync stores them
                // This local hides the fixture's page until the end of the case.
                QList<Chat> page;
                for (int n = 1 + next(5); n > 0; --n)
                    page << test::makeChat(1 + next(24), 500 + next(3000));
                drop(store.upsertChats(page));
                break;
            }
            case 1: drop(store.removeChat(1 + next(22))); break;
            case 2: drop(store.saveDraft(id, QStringLiteral("d%1").arg(round))); break;
            case 3:
                bloc->add(LoadChatsEvent{});  // a reload in the middle of the burst (Retry)
                break;
            default:  // messages move one row each, both ways
                // The chats start at times 1000 to 1040 and a message brings one from 900 to 3399,
                // so a row may sink as well as rise. The last argument adds 0 or 1 unread.
                drop(store.updateChatLastMessage(id, QStringLiteral("m%1").arg(round), test::ms(900 + next(2500)),
                                                 next(2)));
            }
        }
        drainEvents();  // published before the full read below, which would make the next one whole
        const QList<ChatRow> stored = test::rowsOf(run(store.getChats()));
        // Compares whole rows and their order, so a stale draft, line or unread count fails it
        // just as a wrong position does.
        ASSERT_TRUE(waitUntil([&] { return shownRows() == stored; })) << "round " << round;
        EXPECT_EQ(page->chatsTabMode(), stored.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list"));
    }
    // Every round, reloads included, has to reach the model as row changes; a reset would make a
    // view lose its selection and scroll position.
    EXPECT_EQ(resets.size(), 0);

    run(store.clearAll());
    // The mode and the rows are waited for separately, so the test doesn't depend on which of them
    // follows the clearing first.
    ASSERT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("empty"); }));
    EXPECT_TRUE(waitUntil([&] { return page->chatModel()->rowCount() == 0; }));
}

// A row is painted, marked and opened from what the list read of its columns: a chat lifted by a
// message, or scrolled into view, is shown without its stored text, which here names another chat.
TEST_F(ChatsListPageTest, RowsArePaintedAndOpenedWithoutDecodingTheirChats)
{
    QList<Chat> chats;
    for (int i = 1; i <= 100; ++i) {
        Chat::Data d = test::makeChat(i, 1000 + i).data();
        // Even chats have a username and odd ones an address, so the two clicks at the end cover a
        // route built from each.
        if (i % 2 == 0)
            d.username = QStringLiteral("chat%1").arg(i);
        else
            d.address = QStringLiteral("Street %1").arg(i);
        d.unreadCount = i % 3;
        d.lastMessage = QStringLiteral("line %1").arg(i);
        chats << Chat(std::move(d));
    }
    run(store.upsertChats(chats));
    auto db = raw();
    // Writes to the database behind the store's back: the stored text of each chat now has another
    // name and username, while its columns keep the real ones. Any row built from the text would
    // show "Only in the text" or open "/chats/text".
    for (const Chat& chat : std::as_const(chats)) {
        Chat::Data text = chat.data();
        text.name = QStringLiteral("Only in the text");
        text.username = QStringLiteral("text");
        db->execute(QStringLiteral("UPDATE chats SET data_json = ? WHERE id = ?"),
                    {QString::fromUtf8(json::dump(Chat(text).toJson())), chat.id()});
    }
    wide = true;  // every row asks whether it is the one open beside the list
    makePage();
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->rowCount() == 100; }));

    // Chat 2 was stored with 2 % 3 = 2 unread; a message given no count adds one, hence the 3
    // below. Its time of 5000 is past chat 100's 1100, so it goes to the top.
    run(store.updateChatLastMessage(QStringLiteral("2"), QStringLiteral("lifted"), test::ms(5000)));
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->ids().first() == 2; }));
    page->chatList()->viewport()->repaint();
    const ChatRow lifted = page->chatModel()->rowAt(0);
    EXPECT_EQ(lifted.lastMessage(), QStringLiteral("lifted"));
    EXPECT_EQ(lifted.unreadCount(), 3);
    EXPECT_EQ(shownTitle(0), QStringLiteral("Chat 2"));

    page->chatList()->scrollToBottom();
    page->chatList()->viewport()->repaint();
    for (int row = 60; row < 100; ++row)
        EXPECT_EQ(shownTitle(row), QStringLiteral("Chat %1").arg(page->chatModel()->ids().at(row))) << "row " << row;

    // Back to narrow, so that the clicks are recorded as routes. The list is still at its bottom,
    // where row 99 is chat 1, the oldest; row 0 is the lifted chat 2 and needs the scroll back up.
    wide = false;
    clickRow(99);
    page->chatList()->scrollToTop();
    clickRow(0);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].target, QStringLiteral("/chats/Street%201"));
    EXPECT_EQ(calls()[1].target, QStringLiteral("/chats/chat2"));
}

// A chat far down a long list, listed but never shown, changes in the store (a new copy from the
// server, then a message): scrolled to, its row shows the new name, line and badge, and read
// whole, it is the new copy.
TEST_F(ChatsListPageTest, AChatChangedBeforeItIsScrolledToShowsItsNewCopy)
{
    QList<Chat> chats;
    for (int i = 1; i <= 500; ++i) {
        // Times grow with the id, which puts chat 1 at 100010 last, in row 499, far outside the
        // window.
        Chat::Data d = test::makeChat(i, 100000 + i * 10).data();
        d.description = QStringLiteral("first copy");
        chats << Chat(std::move(d));
    }
    run(store.upsertChats(chats));
    makePage();
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->rowCount() == 500; }));
    ASSERT_EQ(page->chatModel()->ids().at(499), 1);

    Chat::Data copy = test::makeChat(1, 100010).data();  // the same time: it keeps its row
    copy.name = QStringLiteral("Renamed");
    copy.description = QStringLiteral("second copy");
    copy.messageTtlDays = 5;
    run(store.upsertChat(Chat(std::move(copy))));
    // The message's time, 100005, is still below chat 2's 100020, so the row must change where it
    // stands. Its last argument adds two unread, which the badge has to show.
    run(store.updateChatLastMessage(QStringLiteral("1"), QStringLiteral("latest"), test::ms(100005), 2));
    ASSERT_TRUE(waitUntil([&] {
        const ChatRow row = page->chatModel()->rowAt(499);
        return row.id() == 1 && row.lastMessage() == QStringLiteral("latest");
    }));
    page->chatList()->scrollToBottom();
    page->chatList()->viewport()->repaint();
    const ChatRow row = page->chatModel()->rowAt(499);
    EXPECT_EQ(row.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(unreadBadge(row).text, QStringLiteral("2"));
    EXPECT_EQ(row.unreadCount(), 2);
    EXPECT_EQ(row.lastMessage(), QStringLiteral("latest"));
    EXPECT_EQ(page->chatModel()->rowCount(), 500);
    // The message came after the new copy, so this also checks that updating the last message kept
    // the copy's description and lifetime instead of bringing back the first ones.
    const Chat whole = *run(store.getChatById(1));
    EXPECT_EQ(whole.description(), QStringLiteral("second copy"));
    EXPECT_EQ(whole.messageTtlDays(), 5);
    EXPECT_EQ(whole.lastMessage(), QStringLiteral("latest"));
}

// A long list, as a large account's store holds it: every chat is listed in the store's order
// (drafts lift, ties go by id), with its own badge, follows a message to the last chat, and the
// search finds that chat's message by its name.
TEST_F(ChatsListPageTest, TenThousandChatsAreListedInOrderWithTheirBadgesAndFoundBySearch)
{
    constexpr int kChats = 10000;
    QList<Chat> chats;
    // The time each chat should be sorted by, kept by the test alongside its writes, so the
    // expected order doesn't come from the store being tested.
    QHash<qint64, qint64> activity;
    for (int i = 1; i <= kChats; ++i) {
        // Chats 1, 2501, 5001 and 7501 share the time 1010, for example, so ties occur all through
        // the list and the order by id is tested everywhere.
        Chat::Data d = test::makeChat(i, 1000 + (i % 2500) * 10).data();  // four chats per time
        d.unreadCount = i % 4;
        d.notificationsEnabled = i % 3 != 0;
        d.lastMessage = QStringLiteral("line %1").arg(i);
        activity.insert(i, d.updatedAt.millisecondsSinceEpoch());
        chats << Chat(std::move(d));
    }
    run(store.upsertChats(chats));
    // A draft takes the clock's time, so these land among the other chats and not simply at the
    // top: chat 17 moves from 1170 to 20017, between the groups at 20010 and 20020, while chat
    // 9999 at 29999 passes the latest stored time, 25990.
    for (const int id : {17, 4242, 9999}) {
        clock.clock().set(test::ms(20000 + id));
        run(store.saveDraft(QString::number(id), QStringLiteral("draft %1").arg(id)));
        activity.insert(id, 20000 + id);
    }
    // Chat 2500 is among the oldest: a message lifts it to the top.
    run(store.insertMessage(
        test::makeMessage(QStringLiteral("m1"), QStringLiteral("2500"), 50000, QStringLiteral("needle in the stack"))));
    run(store.updateChatLastMessage(QStringLiteral("2500"), QStringLiteral("needle in the stack"), test::ms(50000)));
    activity.insert(2500, 50000);

    QList<qint64> expected = activity.keys();
    // Later times first, and on equal times the larger id first. The keys come out of the hash in
    // no set order, so the comparison must never leave two chats equal, or the expected list would
    // vary.
    std::sort(expected.begin(), expected.end(),
              [&](qint64 a, qint64 b) { return activity[a] != activity[b] ? activity[a] > activity[b] : a > b; });
    makePage();
    // Ten thousand rows may take a while on a slow machine, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->rowCount() == kChats; }, 60000));
    const QList<qint64> listed = page->chatModel()->ids();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.first(), 2500);
    for (const ChatRow& c : shownRows()) {
        const int i = int(c.id());
        const UnreadBadge badge = unreadBadge(c);
        // Chat 2500 was stored with 2500 % 4 = 0 unread, and its one message makes that 1. The
        // colour goes by notifications: chat 2 shows "2" in the seed colour, chat 3 shows "3" in
        // grey because its notifications are off.
        const int unread = i == 2500 ? 1 : i % 4;
        ASSERT_EQ(badge.visible, unread > 0) << i;
        if (unread > 0) {
            EXPECT_EQ(badge.text, QString::number(unread)) << i;
            EXPECT_EQ(badge.color, i % 3 != 0 ? AppColors::seed : AppColors::grey) << i;
        }
        EXPECT_EQ(c.hasDraft(), i == 17 || i == 4242 || i == 9999) << i;
    }

    // The oldest chat gets a message: it moves from the bottom to the top.
    const qint64 oldest = listed.last();
    // This is chat 5000: it shares the time 1000 with 7500 and 10000 now that 2500 has left them,
    // and on a tie the smallest id comes last.
    run(store.updateChatLastMessage(QString::number(oldest), QStringLiteral("up"), test::ms(60000)));
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->ids().first() == oldest; }));
    EXPECT_EQ(page->chatModel()->rowCount(), kChats);
    EXPECT_EQ(page->chatModel()->ids().at(1), 2500);

    QLineEdit* field = page->searchBar()->field();
    QTest::keyClicks(field, QStringLiteral("needle"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("results"); }));
    ASSERT_EQ(page->search()->messageHits().size(), 1);
    EXPECT_EQ(page->search()->messageHits()[0].chatId, QStringLiteral("2500"));
    // The message was stored under the chat's id alone; the name in the hit has to be found from
    // the chat.
    EXPECT_EQ(page->search()->messageHits()[0].chatName, QStringLiteral("Chat 2500"));
}

// The chat with id 0 is listed like any other but has nothing to open, so clicking it must record
// no call at all.
TEST_F(ChatsListPageTest, RowsOpenTheChatByRouteWhenNarrowAndInThePaneWhenWide)
{
    Chat::Data named = test::makeChat(5, 3000, QStringLiteral("Old Town")).data();
    named.username = QStringLiteral("oldtown");
    run(store.upsertChats({Chat(named), test::makeChat(0, 2000, QStringLiteral("Broken"))}));
    makePage();
    ASSERT_EQ(page->chatModel()->rowCount(), 2);

    clickRow(0);
    clickRow(1);  // key "0": nothing
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0],
              (NavCall{QStringLiteral("go"), QStringLiteral("/chats/oldtown"), {}, {}, QStringLiteral("Old Town")}));

    // Changed with the page already open: the layout is asked for when a row is opened, not
    // remembered from the start. Return on the current row must open the chat just as a click
    // does.
    wide = true;
    page->chatList()->setCurrentIndex(page->chatList()->model()->index(0, 0));
    QTest::keyClick(page->chatList(), Qt::Key_Return);
    ASSERT_EQ(calls().size(), 2u);
    // The pane gets the username both in the location and as the chat id, since the row prefers it
    // to the number 5.
    EXPECT_EQ(calls()[1], (NavCall{QStringLiteral("pane"), Pages::chat + QStringLiteral(" /chats/oldtown"),
                                   QStringLiteral("oldtown"), std::nullopt, QStringLiteral("Old Town")}));
}

// Moving rows under a resting pointer would make a click open the wrong chat, so only the order is
// held back: what a row says still changes in place, and a removed chat still goes.
TEST_F(ChatsListPageTest, RowsHoldTheirPlacesWhileThePointerIsOverTheList)
{
    run(store.upsertChats({test::makeChat(1, 3000), test::makeChat(2, 2000), test::makeChat(3, 1000)}));
    makePage();
    const auto order = [&] { return page->chatModel()->ids(); };
    ASSERT_EQ(order(), (QList<qint64>{1, 2, 3}));

    // The events are sent by hand, so the test doesn't depend on where the real pointer is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(page->chatList(), &enter);
    run(store.saveDraft(QStringLiteral("3"), QStringLiteral("later")));
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->rowAt(2).hasDraft(); }))
        << "the row shows the draft in place";
    EXPECT_EQ(order(), (QList<qint64>{1, 2, 3}));
    clickRow(0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].target, QStringLiteral("/chats/1")) << "the row under the pointer opens";

    QEvent leave(QEvent::Leave);
    // sendEvent returns after the list has handled the event, and the check below doesn't wait:
    // the held order has to be applied within the Leave itself.
    QCoreApplication::sendEvent(page->chatList(), &leave);
    EXPECT_EQ(order(), (QList<qint64>{3, 1, 2})) << "the store's order once the pointer is gone";

    // A chat that goes away while held leaves at once.
    QCoreApplication::sendEvent(page->chatList(), &enter);
    run(store.removeChat(1));
    ASSERT_TRUE(waitUntil([&] { return page->chatModel()->rowCount() == 2; }));
}

TEST_F(ChatsListPageTest, RefreshFailureShowsErrorAndRetryReloadsFromTheStore)
{
    // Replaced before makePage, which hands the bloc to the page. The co_return after the throw is
    // what makes the lambda a coroutine; without it the exception would leave the call itself
    // instead of arriving through the task.
    bloc = std::make_shared<ChatsListBloc>(store, store, []() -> QCoro::Task<> {
        throw AppException(QStringLiteral("sync failed"));
        co_return;
    });
    run(store.upsertChats({test::makeChat(1, 2000)}));
    makePage();
    ChatsListBloc::triggerRefresh();  // the open page turns it into a refresh of its container
    drainEvents();
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("error"));
    EXPECT_EQ(page->errorText(), QStringLiteral("sync failed"));
    // The refresh would still fail here, so reaching the list shows that Retry reads the stored
    // chats again and doesn't depend on the sync.
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("list"));
}

// The tab bar exists only for the points: it appears with the first ones, stays through a failed
// load and goes again when a load succeeds with none.
TEST_F(ChatsListPageTest, PointsTabAppearsWithPointsAndFollowsTheTriggers)
{
    makePage();
    EXPECT_FALSE(page->tabBar()->isVisible()) << "no points, no tab bar";
    // Opening the page loads points too, so the count is taken relative to this one.
    const int loadsAtStart = pointLoads;

    // Point 2 is in both lists and must be shown once, among the own ones: two own points, one
    // favourite and two headers make the five rows checked below.
    own = {point(1, "Coffee Corner"), point(2, "Bakery")};
    favorites = {point(2, "Bakery"), point(3, "Museum")};
    ChatsListPage::triggerPointsRefresh();
    ASSERT_TRUE(waitUntil([&] { return page->tabBar()->isVisible(); }));
    EXPECT_EQ(pointLoads, loadsAtStart + 2) << "both lists asked for";
    EXPECT_EQ(page->points()->points().own.size(), 2);
    EXPECT_EQ(page->points()->points().favorites.size(), 1) << "the own point is not repeated";
    EXPECT_EQ(page->pointList()->model()->rowCount(), 5) << "two headers and three points";

    // Reached from the keyboard, the current tab shows a focus frame.
    page->activateWindow();
    // A widget gets keyboard focus only in an active window, so the focus check has to wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    const QImage unfocused = page->tabBar()->grab().toImage();
    page->setAttribute(Qt::WA_KeyboardFocusChange);  // what a Tab key press sets on the window
    page->tabBar()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(page->tabBar()->hasFocus());
    EXPECT_NE(page->tabBar()->grab().toImage(), unfocused);

    pointsFail = true;
    ChatsListPage::triggerPointsRefresh();
    drainEvents();
    EXPECT_TRUE(page->tabBar()->isVisible()) << "a failed load keeps what was shown";

    pointsFail = false;
    own.clear();
    favorites.clear();
    // The Points tab is picked before its points vanish, so the page has to move to the chats tab
    // by itself and not leave a hidden tab current.
    page->tabBar()->setCurrentIndex(1);
    run(store.upsertPoint(test::makePoint(9, 1000, true)));  // a favourites change reloads too
    ASSERT_TRUE(waitUntil([&] { return !page->tabBar()->isVisible(); }));
    EXPECT_EQ(page->tabBar()->currentIndex(), 0) << "back on the chats tab";
}

// A narrow window pushes an opened point over the list, so Back finds the Points tab still picked;
// a wide one shows it in the pane beside the list.
TEST_F(ChatsListPageTest, APointOpenedFromThePointsTabGoesOverTheListSoBackReturnsThere)
{
    makePage();
    own = {point(1, "Coffee Corner")};
    ChatsListPage::triggerPointsRefresh();
    ASSERT_TRUE(waitUntil([&] { return page->tabBar()->isVisible(); }));
    page->tabBar()->setCurrentIndex(1);
    // Drops what was recorded so far, so the checks below see only the calls the click makes.
    nav->calls.clear();
    // Like clickRow but for the point list, whose rows include the headers: row 0 is the header
    // and row 1 the first point.
    const auto openRow = [&](int row) {
        const QRect r = page->pointList()->visualRect(page->pointList()->model()->index(row, 0));
        QTest::mouseClick(page->pointList()->viewport(), Qt::LeftButton, {}, r.center());
        drainEvents();
    };
    openRow(1);  // the row under the header
    EXPECT_EQ(nav->lines(), QStringList{QStringLiteral("push /point/1")});
    EXPECT_EQ(page->tabBar()->currentIndex(), 1);

    wide = true;
    nav->calls.clear();
    openRow(1);
    ASSERT_EQ(nav->calls.size(), 1u);
    EXPECT_EQ(nav->calls[0].kind, QStringLiteral("replace"));
}

// Follows one search from typing to clearing: results, results kept while the next query runs,
// nothing found, and the list again.
TEST_F(ChatsListPageTest, SearchReplacesTheListAndClearingBringsItBack)
{
    run(store.upsertChats({test::makeChat(1, 2000, QStringLiteral("Old Town"))}));
    run(store.insertMessage(
        test::makeMessage(QStringLiteral("m1"), QStringLiteral("1"), 1500, QStringLiteral("Market opens at nine"))));
    makePage();
    QLineEdit* field = page->searchBar()->field();
    QTest::keyClicks(field, QStringLiteral("market"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("results"); }));
    // A header and the message hit; tapping the hit opens its chat where a row's chat opens.
    ASSERT_EQ(page->searchList()->model()->rowCount(), 2);
    // The rectangle is taken once and clicked three times, which works because the same results
    // stay on screen until the held search is completed.
    const QRect r = page->searchList()->visualRect(page->searchList()->model()->index(1, 0));
    QTest::mouseClick(page->searchList()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0],
              (NavCall{QStringLiteral("go"), QStringLiteral("/chats/1"), {}, {}, QStringLiteral("Old Town")}));
    wide = true;
    QTest::mouseClick(page->searchList()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1], (NavCall{QStringLiteral("pane"), Pages::chat + QStringLiteral(" /chats/1"),
                                   QStringLiteral("1"), std::nullopt, QStringLiteral("Old Town")}));

    // While the next query runs, the results on screen stay and still open.
    heldSearch = std::make_shared<Completer<SearchResultDto>>();
    // Typed after the text already in the field, so the query is "marketzzz". With the server's
    // answer held back the search can't finish, which keeps the page in the state between two
    // results.
    QTest::keyClicks(field, QStringLiteral("zzz"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->search()->searching(); }));
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("results"));
    QTest::mouseClick(page->searchList()->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(calls().size(), 3u);
    EXPECT_EQ(calls()[2].target, Pages::chat + QStringLiteral(" /chats/1"));
    // Only now are both sources done: the server found nothing and no stored message matches, so
    // the old results may give way.
    heldSearch->complete(SearchResultDto());
    ASSERT_TRUE(waitUntil([&] { return page->chatsTabMode() == QLatin1String("nothing"); }));
    EXPECT_TRUE(page->nothingFoundText().contains(QStringLiteral("marketzzz")));

    QTest::mouseClick(page->searchBar()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(page->chatsTabMode(), QStringLiteral("list"));
}

// The chat open beside the list is marked in the list however it was opened: from its row (by its
// username) or from a search hit (by its id), once the search is cleared.
TEST_F(ChatsListPageTest, TheChatOpenBesideTheListIsMarkedHoweverItWasOpened)
{
    Chat::Data named = test::makeChat(5, 3000, QStringLiteral("Old Town")).data();
    named.username = QStringLiteral("oldtown");
    run(store.upsertChats({Chat(named), test::makeChat(6, 2000, QStringLiteral("Riverside"))}));
    // Set before the page is built, since a row is marked only when a chat can be open beside the
    // list.
    wide = true;
    makePage();
    ASSERT_EQ(page->chatModel()->rowCount(), 2);
    // Takes a picture of the first row, chat 5, as painted now. The mark is judged by comparing
    // pictures, so the test doesn't need to know what it looks like.
    const auto row = [&] {
        page->chatList()->viewport()->repaint();
        const QRect r = page->chatList()->visualRect(page->chatList()->model()->index(0, 0));
        return page->chatList()->viewport()->grab(r).toImage();
    };
    const QImage unmarked = row();
    // The second argument is the key the chat was opened with. The row must recognise itself by
    // the username here and by the id "5" below, and give exactly the same picture for both.
    pane.replaceWith(new QWidget, QStringLiteral("oldtown"));
    const QImage fromRow = row();
    EXPECT_NE(fromRow, unmarked);
    pane.replaceWith(new QWidget, QStringLiteral("5"));
    EXPECT_EQ(row(), fromRow) << "opened from a search hit";
    // With the other chat open the row has to return to its first picture, so a mark left behind
    // would show.
    pane.replaceWith(new QWidget, QStringLiteral("6"));
    EXPECT_EQ(row(), unmarked);
}

TEST_F(ChatsListPageTest, NewDirectChatButtonOnlyOnNarrowWindows)
{
    makePage();
    QWidget* fab = page->newDirectChatButton();
    ASSERT_TRUE(fab->isVisible());
    // Its fill turns a shade darker while the pointer is over it.
    const QColor fill = schemeFor(fab).primaryContainer;
    // A point in the middle of the button's width, two pixels below its top edge, where the fill
    // is expected to show.
    const QPoint edge(fab->width() / 2, 2);
    const auto shownNear = [&](const QColor& expected) {  // within the grab's rounding
        const QColor c = fab->grab().toImage().pixelColor(edge);
        return qAbs(c.red() - expected.red()) <= 1 && qAbs(c.green() - expected.green()) <= 1 &&
               qAbs(c.blue() - expected.blue()) <= 1;
    };
    EXPECT_TRUE(shownNear(fill));
    QEnterEvent enter{QPointF(edge), QPointF(edge), QPointF(fab->mapToGlobal(edge))};
    QApplication::sendEvent(fab, &enter);
    // Qt's darker(108) divides the colour's brightness by 1.08, so a channel of 216 would become
    // 200. That is well beyond the one step shownNear allows, so the two fills can't be mistaken
    // for each other.
    EXPECT_TRUE(shownNear(fill.darker(108)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(fab, &leave);
    EXPECT_TRUE(shownNear(fill));

    QTest::mouseClick(page->newDirectChatButton(), Qt::LeftButton);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0], (NavCall{QStringLiteral("push"), QStringLiteral("/chats/new-direct"), {}, {}, {}}));
    wide = true;
    // Setting the flag tells the page nothing; the resize by one pixel makes it lay itself out
    // again and ask the navigator.
    page->resize(401, 700);
    drainEvents();
    EXPECT_FALSE(page->newDirectChatButton()->isVisible());
}

#include "core/theme/app_theme.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

// The empty list's title and hint keep their size, weight and faded colour when the shell moves
// the page into its frame (as it does when built and when the window narrows or widens) and
// through theme switches both ways, in the colours of the theme of the moment.
TEST_F(ChatsListPageTest, TheEmptyListKeepsItsLookWhenMovedAndThroughThemeSwitches)
{
    // The theme belongs to the whole application and may be left over from another test, so the
    // test sets its own starting point.
    AppTheme::apply(*qApp, AppTheme::light());
    // Two parents for the page to move between. They are destroyed when the test ends, which is
    // why the page is taken out of them on the last line.
    QWidget builder, frame;
    auto* frameColumn = new QVBoxLayout(&frame);
    for (QWidget* w : {&builder, &frame}) {
        w->resize(400, 700);
        w->show();
    }
    drainEvents();
    makePage(&builder);
    run(store.clearAll());
    drainEvents();
    ASSERT_EQ(page->chatsTabMode(), QStringLiteral("empty"));
    // The colour expected of each label is the scheme's onSurface at this alpha; only the alpha is
    // fixed, as the colour itself follows the theme.
    const struct {
        const char* name;
        int pixelSize;
        QFont::Weight weight;
        double alpha;
    } texts[] = {{"emptyTitle", FontSize::title, QFont::DemiBold, 0.55},
                 {"emptySubtitle", FontSize::compact, QFont::Normal, 0.4}};
    // The order matters: the page moves once under the light theme and once under the dark one,
    // and each theme switch happens under a different parent, so a look lost by either kind of
    // step shows up.
    for (const char* step : {"moved into the frame", "dark", "moved back", "light"}) {
        const std::string s(step);
        if (s == "moved into the frame" || s == "moved back") {
            frameColumn->addWidget(page.get());
            if (s == "moved back")
                page->setParent(&builder);
            // Qt hides a widget when its parent changes, so it has to be shown again after each
            // move.
            page->show();
        } else {
            AppTheme::apply(*qApp, s == "dark" ? AppTheme::dark() : AppTheme::light());
        }
        drainEvents();
        // Read anew after every step, so the labels are held to the theme in force and not to the
        // one they were made under.
        const QColor onSurface = schemeFor(page.get()).onSurface;
        for (const auto& t : texts) {
            auto* label = page->findChild<QLabel*>(QLatin1String(t.name));
            ASSERT_NE(label, nullptr) << t.name;
            EXPECT_EQ(label->font().pixelSize(), t.pixelSize) << t.name << ", " << step;
            EXPECT_EQ(label->font().weight(), t.weight) << t.name << ", " << step;
            const QColor ink = label->palette().color(QPalette::WindowText);
            EXPECT_EQ(ink.rgb(), onSurface.rgb()) << t.name << ", " << step;
            // A tolerance is needed because alpha may be rounded: kept in eight bits, 0.55 comes
            // back as 140/255, about 0.549.
            EXPECT_NEAR(ink.alphaF(), t.alpha, 0.01) << t.name << ", " << step;
        }
    }
    // The fixture owns the page through a unique_ptr. Left in a parent, it would be deleted with
    // that parent and then a second time in TearDown.
    page->setParent(nullptr);
}

// A row says the time of a message sent today and the date of an older one: when the day turns
// with the page open, the rows shown change from one to the other without any message coming.
TEST_F(ChatsListPageTest, RowsShownSayTheDateOnceTheDayTheyNameIsOver)
{
    // Hides the fixture's clock and stands at two minutes to midnight, with both messages sent
    // minutes earlier, so the rows begin by showing times.
    ScopedFixedClock clock(DateTime::local(2026, 3, 5, 23, 58));
    const qint64 sent = DateTime::local(2026, 3, 5, 23, 50).millisecondsSinceEpoch();
    run(store.upsertChats({test::makeChat(1, sent), test::makeChat(2, sent - 60'000)}));
    // Its time moves only when advance is called, so the turn of the day happens exactly when the
    // test says.
    const auto timers = std::make_shared<test::FakeScheduler>();
    makePage(nullptr, timers);
    ASSERT_EQ(page->chatsTabMode(), QStringLiteral("list"));
    // What the window shows: its backing store as the last paints left it.
    const auto picture = [](ChatsListPage& p) {
        // Both pictures are brought to one pixel format, so that comparing them compares colours
        // alone.
        return p.windowHandle()->screen()->grabWindow(p.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage lateInTheDay = picture(*page);

    // The clock is moved before the timers: a timer that fires in advance must already read the
    // new day. From 23:58 the three minutes lead to 00:01, the time set here.
    clock.clock().set(DateTime::local(2026, 3, 6, 0, 1));
    timers->advance(std::chrono::minutes(3));
    drainEvents();
    const QImage nextMorning = picture(*page);

    // What a page opened the next morning shows.
    ChatsListPage* first = page.release();
    // The first page was released, not destroyed, so makePage can put the new one in its place
    // while the old window lives on. The new page is built after midnight and so shows the dates
    // without any timer having fired.
    makePage(nullptr, std::make_shared<test::FakeScheduler>());
    // Without this check the equality below could also pass if the picture had not changed at all
    // or both windows came out blank.
    EXPECT_NE(nextMorning, lateInTheDay);
    EXPECT_EQ(nextMorning, picture(*page));
    // The fixture no longer owns this page, so it is deleted by hand, while the fixed clock is
    // still in force.
    delete first;
}
