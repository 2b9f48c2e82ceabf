#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "presentation/pages/chats/universal_search.h"
#include "presentation/pages/chats/universal_search_bar.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "unit/store/store_fixture.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Builds a result with one chat hit. The id is the same for each query, so the name alone tells
// which query a result came from.
SearchResultDto resultNamed(const QString& chatName)
{
    SearchResultDto r;
    ChatHit hit;
    hit.id = 1;
    hit.name = chatName;
    r.chats.push_back(hit);
    return r;
}

// Searches that finish when the test says so, per query.
struct GatedSearches {
    // A query with a gate here waits until the case completes it; one without goes straight
    // through. The gate must be set before onQuery, as the search looks it up when it starts.
    std::map<QString, std::shared_ptr<Completer<bool>>> serverGates;
    // Read after the gate opens, not when the query starts, so the flag must keep its value until
    // the search has been drained.
    bool serverFails = false;
    bool localFails = false;
    // Filled before the gate and the failure check, so it lists the searches that were started,
    // including those that hang or throw.
    QStringList serverQueries;

    QCoro::Task<SearchResultDto> server(QString q)
    {
        serverQueries << q;
        // For a query without a gate, operator[] adds a null entry, which the check below lets
        // through. The local copy shares ownership of the completer, keeping it alive while this
        // coroutine waits on it.
        auto gate = serverGates[q];
        if (gate)
            co_await gate->future();
        if (serverFails)
            throw AppException(QStringLiteral("offline"));
        co_return resultNamed(QStringLiteral("chat for ") + q);
    }
    // Has no gate: it answers or throws without waiting, so a case can hold back the server half
    // alone.
    QCoro::Task<QList<MessageHit>> local(QString q)
    {
        if (localFails)
            throw AppException(QStringLiteral("no store"));
        MessageHit hit;
        hit.chatId = QStringLiteral("1");
        hit.content = QStringLiteral("message with ") + q;
        co_return QList<MessageHit>{hit};
    }
};

class SearchControllerTest : public ::testing::Test {
protected:
    GatedSearches searches;
    // Declared after the searches because both callbacks reach them through this: members are
    // destroyed in reverse order, so the controller goes first.
    UniversalSearchController controller{[this](QString q) { return searches.server(std::move(q)); },
                                         [this](QString q) { return searches.local(std::move(q)); }};
};

}  // namespace

// Two queries overlap and end in the reverse order: "ab" hangs on its gate while "abc", which has
// none, finishes. The late answer to "ab" must change neither half of what is shown.
TEST_F(SearchControllerTest, ResultsOfAnOvertakenQueryAreDropped)
{
    searches.serverGates[QStringLiteral("ab")] = std::make_shared<Completer<bool>>();
    controller.onQuery(QStringLiteral("ab"));
    EXPECT_TRUE(controller.searching());
    // Sent while "ab" is still waiting. Searching must turn false once "abc" is done, even though
    // the older search has not ended.
    controller.onQuery(QStringLiteral("abc"));
    drainEvents();
    ASSERT_FALSE(controller.searching());
    EXPECT_EQ(controller.result()->chats.first().name, QStringLiteral("chat for abc"));

    searches.serverGates[QStringLiteral("ab")]->complete(true);  // the slow first query ends last
    // Gives the resumed "ab" search its chance to deliver. Without this turn of the loop the
    // checks below would pass merely because nothing had run yet.
    drainEvents();
    EXPECT_EQ(controller.result()->chats.first().name, QStringLiteral("chat for abc"));
    EXPECT_EQ(controller.messageHits().first().content, QStringLiteral("message with abc"));
}

// The halves fail independently: an exception in one leaves it empty, keeps the other's hits and
// still ends the searching state.
TEST_F(SearchControllerTest, OneHalfFailingLeavesTheOther)
{
    searches.serverFails = true;
    controller.onQuery(QStringLiteral("market"));
    drainEvents();
    EXPECT_FALSE(controller.searching());
    // A failed server search still leaves a result set, with nothing in it, so reading through the
    // optional is valid here.
    EXPECT_TRUE(controller.result()->isEmpty());
    EXPECT_EQ(controller.messageHits().size(), 1);
    // The empty state needs both halves empty; the single message hit is enough to prevent it.
    EXPECT_FALSE(controller.isEmptyResult());

    searches.serverFails = false;
    searches.localFails = true;
    controller.onQuery(QStringLiteral("markets"));
    drainEvents();
    EXPECT_EQ(controller.result()->chats.size(), 1);
    EXPECT_TRUE(controller.messageHits().isEmpty());

    // localFails is still true from the step before, so now both halves fail, and together they
    // count as an empty result.
    searches.serverFails = true;
    controller.onQuery(QStringLiteral("nothing"));
    drainEvents();
    EXPECT_TRUE(controller.isEmptyResult());
}

// Two characters are enough to search, one or none is not. The short query must drop the old
// results inside onQuery itself, which is why the loop checks them without draining.
TEST_F(SearchControllerTest, ShortQueryGoesBackToTheListAtOnceWithoutSearching)
{
    controller.onQuery(QStringLiteral("ab"));
    drainEvents();
    ASSERT_TRUE(controller.result().has_value());
    for (const char* q : {"a", ""}) {
        controller.onQuery(QString::fromLatin1(q));
        EXPECT_FALSE(controller.showsResults()) << q;
        EXPECT_FALSE(controller.searching()) << q;
        EXPECT_FALSE(controller.result().has_value()) << q;
        EXPECT_TRUE(controller.messageHits().isEmpty()) << q;
    }
    // Lets through a search that might have been queued by the short queries, so that the recorded
    // list proves none was started.
    drainEvents();
    EXPECT_EQ(searches.serverQueries, QStringList{QStringLiteral("ab")});
}

TEST(UniversalSearchBarTest, DebouncesTrimsAndClearsAtOnce)
{
    QStringList queries;
    auto timers = std::make_shared<test::FakeScheduler>();
    UniversalSearchBar bar([&](const QString& q) { queries << q; }, timers);
    bar.show();
    // The two calls type " ab " in four key presses. They leave a single pending timer, and firing
    // it reports the trimmed "ab".
    QTest::keyClicks(bar.field(), QStringLiteral(" a"));
    QTest::keyClicks(bar.field(), QStringLiteral("b "));
    EXPECT_TRUE(bar.hasText());
    EXPECT_TRUE(bar.clearButton()->isVisible());
    EXPECT_TRUE(queries.isEmpty()) << "nothing before the typing rests";
    ASSERT_EQ(timers->pendingCount(), 1) << "each key restarts the pause";
    EXPECT_EQ(timers->entries.back()->delay, std::chrono::milliseconds(300));
    ASSERT_TRUE(timers->fire());
    EXPECT_EQ(queries, QStringList{QStringLiteral("ab")}) << "one query, trimmed";

    // Starts a new pause after the first query has gone out, so the clear button has a pending
    // query to cancel.
    QTest::keyClicks(bar.field(), QStringLiteral("c"));
    EXPECT_TRUE(bar.isPending());
    QTest::mouseClick(bar.clearButton(), Qt::LeftButton);
    EXPECT_EQ(queries.last(), QString()) << "clearing reports at once";
    EXPECT_FALSE(bar.isPending()) << "and the typed query never fires";
    EXPECT_TRUE(bar.field()->text().isEmpty());
    EXPECT_FALSE(bar.clearButton()->isVisible());

    // The spaces stay in the field, so typing "xy" makes "   xy", and Enter reports it trimmed.
    // Enter must also end the pause, or the same query would be sent twice.
    QTest::keyClicks(bar.field(), QStringLiteral("   "));
    EXPECT_FALSE(bar.hasText()) << "spaces only count as empty";
    QTest::keyClicks(bar.field(), QStringLiteral("xy"));
    QTest::keyClick(bar.field(), Qt::Key_Return);
    EXPECT_EQ(queries.last(), QStringLiteral("xy")) << "Enter searches at once";
    EXPECT_FALSE(bar.isPending());
}

// Esc empties a field with text; on an empty one it is the window's way back, as everywhere.
TEST(UniversalSearchBarTest, EscapeClearsTheFieldBeforeItGoesBack)
{
    QStringList queries;
    QWidget window;
    // The window owns the bar as its parent and deletes it. The query list is declared before the
    // window, so it outlives the callback that refers to it.
    auto* bar = new UniversalSearchBar([&](const QString& q) { queries << q; }, std::make_shared<test::FakeScheduler>(),
                                       &window);
    int backs = 0;
    // Competes with the field for the same key: the field must take Escape while it has text and
    // let it through to this shortcut once empty.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    back->setContext(Qt::WindowShortcut);
    QObject::connect(back, &QShortcut::activated, [&] { ++backs; });
    window.show();
    window.activateWindow();
    // A window shortcut works only in the active window, so without this wait the second Escape
    // could go unnoticed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    bar->field()->setFocus();
    QTest::keyClicks(bar->field(), QStringLiteral("ab"));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_TRUE(bar->field()->text().isEmpty());
    // The scheduler is never fired, so "ab" is never reported and the one entry comes from
    // clearing.
    EXPECT_EQ(queries, QStringList{QString()}) << "cleared at once";
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(bar->field()->hasFocus());
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

// The local message query, on a real store file.
class LocalMessageSearchTest : public test::StoreTest {
protected:
    QList<MessageHit> search(const QString& q) { return awaitTask(searchStoredMessages(&store, q)); }
    // Keeps the order of the hits, so comparing the lists also checks the sorting.
    QStringList contents(const QList<MessageHit>& hits)
    {
        QStringList out;
        for (const auto& h : hits)
            out << h.content;
        return out;
    }
};

// What the query matches is the store's (its search tests); the page fills in what the store
// does not hold of a hit's chat.
TEST_F(LocalMessageSearchTest, HitsCarryTheirChatOrItsDefaults)
{
    // Only chat 7 is stored. Message m1 belongs to it, while m3 names chat 99, which has no row
    // and so must get the default name, colour, icon and type.
    Chat::Data d = test::makeChat(7, 2000, QStringLiteral("Old Town")).data();
    d.color = QStringLiteral("#2196F3");
    d.icon = QStringLiteral("🏰");
    d.type = Chat::kDirectType;
    run(store.upsertChat(Chat(d)));
    run(store.insertMessages({
        test::makeMessage(QStringLiteral("m1"), QStringLiteral("7"), 1000, QStringLiteral("Market opens at NINE")),
        test::makeMessage(QStringLiteral("m3"), QStringLiteral("99"), 3000, QStringLiteral("nine o'clock")),
    }));

    // Newest first: the message sent at 3000 comes before the one at 1000. The lower-case query
    // also has to match "NINE".
    EXPECT_EQ(contents(search(QStringLiteral("nine"))),
              (QStringList{QStringLiteral("nine o'clock"), QStringLiteral("Market opens at NINE")}));
    const QList<MessageHit> hits = search(QStringLiteral("o'clock"));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].chatId, QStringLiteral("99"));
    EXPECT_EQ(hits[0].chatName, QStringLiteral("Chat")) << "no stored chat: the defaults";
    EXPECT_EQ(hits[0].chatColor, QStringLiteral("#007AFF"));
    EXPECT_EQ(hits[0].chatIcon, QStringLiteral("chat"));
    EXPECT_EQ(hits[0].chatType, 0);
    EXPECT_EQ(hits[0].sentAt, DateTime::fromMillisecondsSinceEpoch(3000));

    const MessageHit market = search(QStringLiteral("market")).first();
    EXPECT_EQ(market.chatName, QStringLiteral("Old Town"));
    EXPECT_EQ(market.chatColor, QStringLiteral("#2196F3"));
    EXPECT_EQ(market.chatIcon, QStringLiteral("🏰"));
    EXPECT_EQ(market.chatType, Chat::kDirectType);
}

// Sixty matches are sent at 1000 to 1059. Keeping the newest 50 leaves "hello 59" down to "hello
// 10" and drops 0 to 9.
TEST_F(LocalMessageSearchTest, KeepsTheFiftyNewest)
{
    QList<Message> many;
    for (int i = 0; i < 60; ++i)
        many << test::makeMessage(QStringLiteral("m%1").arg(i), QStringLiteral("1"), 1000 + i,
                                  QStringLiteral("hello %1").arg(i));
    run(store.insertMessages(many));
    const QList<MessageHit> hits = search(QStringLiteral("hello"));
    ASSERT_EQ(hits.size(), 50);
    EXPECT_EQ(hits.first().content, QStringLiteral("hello 59"));
    EXPECT_EQ(hits.last().content, QStringLiteral("hello 10"));
}

// The database is created but not opened here. The search must then answer with an empty list
// instead of throwing.
TEST(LocalMessageSearch, AStoreNotOpenGivesNoHits)
{
    std::unique_ptr<LocalDatabase> closedOwned = LocalDatabase::create();
    LocalDatabase& closed = *closedOwned;
    EXPECT_TRUE(awaitTask(searchStoredMessages(&closed, QStringLiteral("ab"))).isEmpty());
}
