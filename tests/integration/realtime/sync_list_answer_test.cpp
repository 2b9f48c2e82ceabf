// What the whole chat list's answer may remove, what one unreadable element costs, and when a
// catch-up asks for the list, against the stand-in server spoiling one answer and a real store.
// Seed: Alice (1) owns chat 1 with Bob (2) and Carol (3); chat 2 is Bob's, Alice a member; chat 3
// is Alice and Bob's direct chat.
#include "core/intl/locale_id.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "support/await_task.h"
#include "support/fake_scheduler.h"
#include "support/sync_service_access.h"
#include "texts/l10n/app_localizations.h"

#include <QScopeGuard>

#include <functional>
#include <set>
#include <string>

namespace zelmo::test {
namespace {

const QString kChats = QStringLiteral("/api/chats");
const QString kSync = QStringLiteral("/api/sync");

// The list the server worked out, with the element of chat `id` left out.
QByteArray withoutChat(const QByteArray& body, qint64 id)
{
    // Parsing throws on broken JSON, so this needs the server's answer intact. Only the element is
    // dropped; other keys in the body survive the round trip.
    Json answer = Json::parse(body.constBegin(), body.constEnd());
    Json& list = answer["data"];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->value("id", qint64(0)) == id) {
            // Erasing invalidates the iterator, so the loop stops here. At most one element goes,
            // and an id that is not listed leaves the list as it was.
            list.erase(it);
            break;
        }
    return QByteArray::fromStdString(answer.dump());
}

// `element` put first into the list that opens with `listStart` (which must hold an element).
QByteArray withFirstElement(const QByteArray& body, const QByteArray& listStart, const QByteArray& element)
{
    // The element is spliced in as bytes, not through parse and dump, because callers pass
    // elements the parser refuses. With "data":[ as the start, [{"id":1}] becomes
    // [element,{"id":1}].
    const qsizetype at = body.indexOf(listStart);
    EXPECT_GE(at, 0) << body.left(200).toStdString();
    // In an empty list the comma added below would leave [element,], which breaks the whole answer
    // instead of one element.
    EXPECT_NE(body.mid(at + listStart.size(), 1), "]") << "the list holds an element";
    QByteArray out = body;
    out.insert(at + listStart.size(), element + ',');
    return out;
}

class ListAnswerTest;

// One way of spoiling the chat list, shared by both tests below. isList decides whether a first
// sync may store its point, leftChat whether chat 2 may go from a store that is already synced.
struct ListAnswer {
    const char* name;
    // A plain function pointer, so the table's lambdas capture nothing and reach the server
    // through the argument. It must run before the sync whose list it spoils.
    void (*spoil)(DevServer& server);
    bool isList;    // an explicit "data" list, read whole
    bool leftChat;  // the list leaves chat 2 out
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing row is printed as raw bytes.
void PrintTo(const ListAnswer& answer, std::ostream* out)
{
    *out << answer.name;
}

const ListAnswer kListAnswers[] = {
    {"EmptyBody", [](DevServer& s) { s.respondOnce(kChats, 200, {}, "application/json", QStringLiteral("GET")); },
     false, false},
    {"NoContent", [](DevServer& s) { s.respondOnce(kChats, 204, {}, "application/json", QStringLiteral("GET")); },
     false, false},
    {"EmptyObject", [](DevServer& s) { s.respondOnce(kChats, 200, "{}", "application/json", QStringLiteral("GET")); },
     false, false},
    {"SuccessAlone",
     [](DevServer& s) { s.respondOnce(kChats, 200, R"({"success":true})", "application/json", QStringLiteral("GET")); },
     false, false},
    {"ErrorEnvelope",
     [](DevServer& s) {
         // The status is 200, so only the body tells that this is no list.
         s.respondOnce(kChats, 200, R"({"success":false,"error":"Internal error"})", "application/json",
                       QStringLiteral("GET"));
     },
     false, false},
    {"DataNull",
     [](DevServer& s) { s.respondOnce(kChats, 200, R"({"data":null})", "application/json", QStringLiteral("GET")); },
     false, false},
    {"DataEmpty",
     [](DevServer& s) { s.respondOnce(kChats, 200, R"({"data":[]})", "application/json", QStringLiteral("GET")); },
     true, false},
    {"CutHalfWay", [](DevServer& s) { s.cutNextAnswer(kChats, QStringLiteral("GET")); }, false, false},
    {"ClosedAfterNoBytes",
     [](DevServer& s) {
         // One byte announced, none sent.
         s.rewriteNextAnswer(kChats, [](QByteArray) { return QByteArray("["); });
         s.cutNextAnswer(kChats, QStringLiteral("GET"));
     },
     false, false},
    {"TextEndsEarly",
     [](DevServer& s) { s.rewriteNextAnswer(kChats, [](QByteArray body) { return body.left(body.size() / 2); }); },
     false, false},
    // Chat 2 is still Alice's on the server: its own read keeps it.
    {"LeavesOneChatOut",
     [](DevServer& s) { s.rewriteNextAnswer(kChats, [](QByteArray b) { return withoutChat(b, 2); }); }, true, false},
};

class ListAnswerTest : public RealtimeTest, public ::testing::WithParamInterface<ListAnswer> {
protected:
    // Back-off waits land here once a test passes it to setScheduler, and they run when the test
    // advances it, not with real time. It must be installed before the sync whose retry is to be
    // watched.
    std::shared_ptr<FakeScheduler> retries = std::make_shared<FakeScheduler>();

    // The sync tried again once its back-off is over.
    void retry()
    {
        // The watch starts before time moves, so the reply to the retried sync cannot slip past
        // it. The two seconds match the first back-off delay, which the caller asserts before
        // calling this.
        ReplyWatch next(kSync);
        retries->advance(std::chrono::seconds(2));
        ASSERT_TRUE(next.wait()) << syncLogs.join(QLatin1Char('\n')).toStdString();
        // A reply on the wire is not yet a finished sync. The store is checked only after the
        // count of running syncs falls to zero.
        ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::syncsRunning(*sync) == 0; }));
        drainEvents();
    }
};

// A synced store meets a failed catch-up, then a fallback list spoiled by the row. Chats 1 and 3,
// the messages and the draft must outlast every row, even the explicit empty list of DataEmpty.
TEST_P(ListAnswerTest, TheFallbackRemovesOnlyAChatAListLeavesOut)
{
    const ListAnswer& answer = GetParam();
    startAsAlice();
    sync->setScheduler(retries);
    const QString kept = postAs(2, QStringLiteral("2"), QStringLiteral("kept in chat 2"));
    const QString keptInOne = postAs(2, QStringLiteral("1"), QStringLiteral("kept in chat 1"));
    // Both messages must be in Alice's store before anything is spoiled, or finding them
    // afterwards would not show that the fallback kept them.
    ASSERT_TRUE(
        waitUntil([&] { return hasMessage(QStringLiteral("2"), kept) && hasMessage(QStringLiteral("1"), keptInOne); }));
    test::awaitTask(db.saveDraft(QStringLiteral("1"), QStringLiteral("words not sent yet"), db.generation()));
    const std::optional<QString> point = lastSyncAt();

    // The catch-up fails, and the fallback's list is answered as the row says.
    server.respondOnce(kSync, 500, R"({"error":"down"})");
    // The failing sync and the spoiled list are both set up before forceSync, since the list is
    // asked for within that same call.
    answer.spoil(server);
    test::awaitTask(sync->forceSync());
    drainEvents();

    // Shows that the fallback did run. Without this the checks below would also pass for a client
    // that asked for no list at all.
    EXPECT_GT(requestsTo(QStringLiteral("GET"), kChats), 0);
    EXPECT_TRUE(chat(1).has_value()) << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(chat(3).has_value());
    // The row's leftChat is false throughout the table, LeavesOneChatOut included: there the list
    // lacks chat 2, but the chat's own read still finds it.
    EXPECT_EQ(chat(2).has_value(), !answer.leftChat) << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(hasMessage(QStringLiteral("2"), kept), !answer.leftChat);
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), keptInOne));
    EXPECT_EQ(test::awaitTask(db.getDraft(QStringLiteral("1"))), QStringLiteral("words not sent yet"));
    EXPECT_EQ(lastSyncAt(), point) << "a failed catch-up moves no point";
}

// The store starts empty here, so the list is what the first point rests on. Rows with a real list
// store a point at once; the rest must store none, queue one retry and recover on it.
TEST_P(ListAnswerTest, AFirstSyncStoresNoPointWithoutAWholeList)
{
    const ListAnswer& answer = GetParam();
    sync->setScheduler(retries);
    signIn(1);
    answer.spoil(server);
    test::awaitTask(sync->forceSync());
    drainEvents();
    // DataEmpty and LeavesOneChatOut end here. The remaining rows go on to the back-off.
    if (answer.isList) {
        EXPECT_TRUE(lastSyncAt().has_value()) << "a whole list, empty or not, is the list";
        return;
    }
    EXPECT_EQ(lastSyncAt(), std::nullopt) << syncLogs.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(retries->pendingCount(), 1) << "asked again on the back-off";
    // The newest entry is the retry just queued, and its delay is the two seconds that retry()
    // moves the clock by.
    EXPECT_EQ(retries->entries.back()->delay, std::chrono::seconds(2));

    retry();
    // The row spoiled one answer, so the retry gets the server's own list and all three of the
    // seed's chats.
    EXPECT_TRUE(lastSyncAt().has_value()) << syncLogs.join(QLatin1Char('\n')).toStdString();
    for (const qint64 id : {1, 2, 3})
        EXPECT_TRUE(chat(id).has_value()) << id;
}

// The row's name becomes the end of the test name, so names must be unique and hold letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, ListAnswerTest, ::testing::ValuesIn(kListAnswers),
                         [](const ::testing::TestParamInfo<ListAnswer>& info) { return std::string(info.param.name); });

// ---- a chat leaves only on its own read

class LeftOutTest;

// One disagreement between the list and the store, with what it may cost. Each row runs on both
// list paths and must give the same result on each.
struct LeftOut {
    const char* name;
    int moreChats;  // chats of Alice's own beside the seed's three
    // Spoils the list (and what the chats' reads answer) once the store is synced.
    void (*spoil)(LeftOutTest& test);
    // Also the number of notices expected, since every chat removed in these rows held text of
    // Alice's own.
    std::set<qint64> removed;
    int reads;  // of single chats, to confirm what the list left out
    // True when the stored time of the last whole list must move away from the "1" the test
    // plants, false when "1" must remain so that the list stays due.
    bool listTimeKept;
};
void PrintTo(const LeftOut& row, std::ostream* out)
{
    *out << row.name;
}

// With fallback the catch-up gets a 500 and the list stands in for it. With daily the catch-up
// succeeds and the list is asked for because its stored time is long past.
enum class ListPath { fallback, daily };

// The using-declarations are public because the table's lambdas are not members and still have to
// call the server and act as a user.
class LeftOutTest : public RealtimeTest, public ::testing::WithParamInterface<std::tuple<LeftOut, ListPath>> {
public:
    using RealtimeTest::callAs;
    using StandInServerTest::server;
    QList<qint64> busy;  // Alice's chats beside the seed's, in id order
    // The chat list answered with only the chats `keep` takes, the rest of the body as the server wrote it.
    void listOnly(std::function<bool(qint64)> keep, const char* extra = nullptr)
    {
        // The lambda runs later, when the answer goes out, so it holds copies. The copy of extra
        // is just the pointer, so the text must outlive the call, as a string literal does.
        server.rewriteNextAnswer(kChats, [keep, extra](QByteArray body) {
            Json answer = Json::parse(body.constBegin(), body.constEnd());
            // A default Json is null, so a filter that keeps nothing would send "data":null
            // instead of an empty list.
            Json kept = Json::array();
            for (const Json& c : answer["data"])
                if (keep(c.value("id", qint64(0))))
                    kept.push_back(c);
            // Extra keys are merged at the top level after the list is replaced. With
            // {"has_more":true} the answer is one page, so its row expects no single reads and no
            // removal, though chat 2 is missing.
            answer["data"] = kept;
            if (extra)
                answer.update(Json::parse(extra));
            return QByteArray::fromStdString(answer.dump());
        });
    }
    // A blank list whose request is on its way when the user opens chat 1's info: a copy of chat 1
    // is stored after the list was asked for.
    void blankWhileChatOneIsStored()
    {
        // The store is written while the list is being answered, which puts chat 1's copy after
        // the request. The row therefore expects 2 reads for three missing chats: chats 2 and 3
        // are checked, chat 1 is newer than the question.
        server.rewriteNextAnswer(kChats, [this](QByteArray) {
            const std::optional<Chat> one = chat(1);
            EXPECT_TRUE(one.has_value());
            if (one)
                test::awaitTask(db.upsertChat(*one, std::nullopt, db.generation()));
            return QByteArray(R"({"data":[]})");
        });
    }

protected:
    // Sums the reads of single chats since the requests were last cleared. The list's own path has
    // no id and is not counted.
    int chatReads(const QList<qint64>& ids) const
    {
        int n = 0;
        for (const qint64 id : ids)
            n += requestsTo(QStringLiteral("GET"), QStringLiteral("/api/chats/%1").arg(id));
        return n;
    }
    std::optional<QString> listTime() { return test::awaitTask(db.readSyncMeta(QStringLiteral("whole_chat_list_at"))); }
    // A copy of Alice's still on its way into the chat.
    void storeUnsent(qint64 chatId)
    {
        Message::Data d;
        // The id is built from the chat's id so that the test can look the message up again, as
        // local-unsent-2 for chat 2.
        d.id = QStringLiteral("local-unsent-%1").arg(chatId);
        d.chatId = QString::number(chatId);
        d.senderId = 1;
        d.content = QStringLiteral("on its way");
        d.sentAt = DateTime::now();
        d.status = MessageStatus::sending;
        test::awaitTask(db.storeOutgoing({Message(d)}, db.generation()));
    }
};

// The first two rows really take Alice out of a chat, and one read confirms it. In the others she
// is still a member, so nothing may be removed whatever the list or a single read answers.
const LeftOut kLeftOut[] = {
    {"LeftADirectChatElsewhere",
     0,
     [](LeftOutTest& t) { EXPECT_EQ(t.callAs(1, "DELETE", QStringLiteral("/api/chats/3/leave")), 200); },
     {3},
     1,
     true},
    {"RemovedFromAGroup", 0, [](LeftOutTest& t) { t.server.removeMember(2, 1); }, {2}, 1, true},
    {"StillInTheChatLeftOut", 0, [](LeftOutTest& t) { t.listOnly([](qint64 id) { return id != 2; }); }, {}, 1, false},
    {"TheReadFails",
     0,
     [](LeftOutTest& t) {
         // The list omits chat 2 and its own read fails with a 503. That says nothing about
         // membership, so the chat stays and the list remains due.
         t.listOnly([](qint64 id) { return id != 2; });
         t.server.respondOnce(QStringLiteral("/api/chats/2"), 503, R"({"error":"busy"})");
     },
     {},
     1,
     false},
    {"TheReadIsCut",
     0,
     [](LeftOutTest& t) {
         // A read cut on the way proves as little as a failed one, with the same outcome.
         t.listOnly([](qint64 id) { return id != 2; });
         t.server.cutNextAnswer(QStringLiteral("/api/chats/2"));
     },
     {},
     1,
     false},
    {"DataEmptyTwice",
     27,
     [](LeftOutTest& t) {
         // All 30 chats are missing (27 and the seed's three), yet 20 single reads are expected,
         // so ten stay unconfirmed and the list's time does not move. The second blank is there
         // for a client that asks again; the test allows one list request.
         for (int i = 0; i < 2; ++i)
             t.server.respondOnce(kChats, 200, R"({"data":[]})", "application/json", QStringLiteral("GET"));
     },
     {},
     20,
     false},
    // Of Alice's 27 chats of her own, the list leaves out the first 15.
    {"HalfOfThirtyLeftOut",
     27,
     [](LeftOutTest& t) {
         // This counts on ids in one run above the seed's. If the first were 101, ids 101 to 115
         // would be left out and 1 to 3 and 116 to 127 kept, which gives the 15 reads.
         const qint64 from = t.busy.first();
         t.listOnly([from](qint64 id) { return id < from || id >= from + 15; });
     },
     {},
     15,
     false},
    {"APageWithHasMore",
     0,
     [](LeftOutTest& t) { t.listOnly([](qint64 id) { return id != 2; }, R"({"has_more":true})"); },
     {},
     0,
     false},
    {"BlankWhileAnotherChatIsStored", 0, [](LeftOutTest& t) { t.blankWhileChatOneIsStored(); }, {}, 2, false},
};

// The store is synced in full, given unsent text and cut off from live events; then one sync runs
// against the row's list. Checked are the requests, what stayed, the notices as data and as shown
// text, and the list's time.
TEST_P(LeftOutTest, AChatTheListLeavesOutGoesOnlyOnItsOwnReadAndTheUserHearsOfTheirText)
{
    const auto& [row, path] = GetParam();
    auto retries = std::make_shared<FakeScheduler>();
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));
    // The loaded language outlasts this test, so the guard puts English back even when an ASSERT
    // returns early.
    const auto english = qScopeGuard([] { AppLocalizations::load(LocaleId(QStringLiteral("en"))); });
    // The extra chats have to exist before Alice starts, so that her first sync stores them along
    // with the seed's.
    busy = row.moreChats > 0 ? server.addBusyAccount(1, row.moreChats, 0) : QList<qint64>();
    startAsAlice();
    sync->setScheduler(retries);
    QList<qint64> all{1, 2, 3};
    all += busy;
    // Each chat must be stored first, 3 or 30 of them, or one that never arrived would look like
    // one removed.
    ASSERT_EQ(test::awaitTask(db.getChats()).size(), all.size());
    // Alice's own text waits in chats 2 and 3.
    for (const qint64 id : {2, 3}) {
        test::awaitTask(db.saveDraft(QString::number(id), QStringLiteral("words not sent yet"), db.generation()));
        storeUnsent(id);
    }
    // Away from the live channel: what changed comes only through the list.
    socket->disconnect();
    // The server has to see the socket gone before the row acts, or a live event could take the
    // chat away without any list.
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    // The day's list is due.
    test::awaitTask(db.setSyncMeta(QStringLiteral("whole_chat_list_at"), QStringLiteral("1"), db.generation()));
    // Declared before the subscription that writes to it, so it is destroyed after it. The same
    // holds for the shown texts below.
    std::vector<ChatStore::RemovedChat> told;
    Subscription telling =
        sync->ownTextLostNotices().listen([&told](const ChatStore::RemovedChat& r) { told.push_back(r); });
    // Turns the sync's notices into the text the user reads. It listens before the row acts, so no
    // notice is missed.
    auto bloc = std::make_shared<ChatsListBloc>(
        db, db, []() -> QCoro::Task<> { co_return; }, sync.get());
    QStringList shown;
    Subscription showing = bloc->notices().listen([&shown](const QString& text) { shown << text; });

    row.spoil(*this);
    // Cleared after the row has acted, so its own calls, such as leaving chat 3, are not counted
    // below.
    server.clearRequests();
    if (path == ListPath::fallback)
        server.respondOnce(kSync, 500, R"({"error":"down"})");
    test::awaitTask(sync->forceSync());
    drainEvents();
    const std::string logs = syncLogs.join(QLatin1Char('\n')).toStdString();

    // Holds on both paths: a due daily list must not be asked for on top of the fallback's.
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), kChats), 1) << logs;
    EXPECT_EQ(chatReads(all), row.reads) << logs;
    for (const qint64 id : all) {
        const bool removed = row.removed.count(id) > 0;
        EXPECT_EQ(chat(id).has_value(), !removed) << id << "\n" << logs;
        // Removed chats have nothing left to find, and chat 1 and the extra chats were given no
        // text. That leaves chats 2 and 3.
        if (removed || id == 1 || id > 3)
            continue;
        EXPECT_EQ(test::awaitTask(db.getDraft(QString::number(id))), QStringLiteral("words not sent yet")) << id;
        EXPECT_TRUE(hasMessage(QString::number(id), QStringLiteral("local-unsent-%1").arg(id))) << id;
    }
    // Both sizes are asserted, not merely expected, because the loop below indexes the shown texts
    // by the notices' count.
    ASSERT_EQ(told.size(), row.removed.size());
    ASSERT_EQ(shown.size(), row.removed.size());
    for (size_t i = 0; i < told.size(); ++i) {
        ASSERT_TRUE(told[i].row.has_value());
        EXPECT_EQ(told[i].unsent, 1);
        EXPECT_TRUE(told[i].draft);
        // The Russian singular for a count of one, so this checks the plural form as well as the
        // number.
        EXPECT_TRUE(shown[qsizetype(i)].contains(QStringLiteral("1 неотправленное сообщение")))
            << shown[qsizetype(i)].toStdString();
    }
    if (row.removed.count(2)) {
        // The row that removes chat 2 removes nothing else, so the first text is that chat's.
        EXPECT_TRUE(shown.first().contains(QStringLiteral("Riverside"))) << shown.first().toStdString();
    }
    // Any value other than the planted "1" means the sync stored a new time. RemovedFromAGroup
    // must do so; TheReadFails must not.
    EXPECT_EQ(listTime() != QStringLiteral("1"), row.listTimeKept) << logs;
    if (row.reads > 0) {
        // One line sums up the whole list, even when 20 chats were read.
        EXPECT_EQ(syncLogs.filter(QStringLiteral("The chat list left out")).size(), 1) << logs;
    }
    bloc->close();
}

INSTANTIATE_TEST_SUITE_P(Lists, LeftOutTest,
                         ::testing::Combine(::testing::ValuesIn(kLeftOut),
                                            ::testing::Values(ListPath::fallback, ListPath::daily)),
                         [](const ::testing::TestParamInfo<std::tuple<LeftOut, ListPath>>& info) {
                             // Both parts are joined because each row appears twice, as in
                             // RemovedFromAGroup_Fallback and RemovedFromAGroup_DailyList.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == ListPath::fallback ? "_Fallback" : "_DailyList");
                         });

// ---- one element the parser refuses

struct RefusedElement {
    const char* name;
    QByteArray chat;      // an element of the chat list
    QByteArray message;   // an element of the sync answer's messages
    const char* content;  // what it holds that no log line may show
};
void PrintTo(const RefusedElement& element, std::ostream* out)
{
    *out << element.name;
}

// nested(3) gives [[[]]]. The brackets balance, so it is the depth that gets it refused.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A double ends near 1.8e308, so 1e400 is well-formed but out of range. The last row needs
// ordinary literals because a raw string would not turn \xE9 into a byte, and that byte followed
// by a space is not UTF-8.
const RefusedElement kRefused[] = {
    {"NumberBeyondADouble", R"({"id":990,"name":"huge","type":0,"owner_id":1,"n":1e400})",
     R"({"id":"bad","chat_id":"1","sender_id":2,"content":"huge","sent_at":"2026-12-13T10:00:00.000Z","n":1e400})",
     "1e400"},
    {"Nested300Deep", R"({"id":991,"name":"deep","type":0,"owner_id":1,"n":)" + nested(300) + "}",
     R"({"id":"bad","chat_id":"1","sender_id":2,"content":"deep","n":)" + nested(300) + "}", "[[[["},
    {"NotUtf8", "{\"id\":992,\"name\":\"caf\xE9 secret\",\"type\":0,\"owner_id\":1}",
     "{\"id\":\"bad\",\"chat_id\":\"1\",\"sender_id\":2,\"content\":\"caf\xE9 secret\"}", "secret"},
};

class RefusedElementTest : public RealtimeTest, public ::testing::WithParamInterface<RefusedElement> {
protected:
    // Expects one log line for the skipped element, naming the list it came from, and nothing of
    // the element's content anywhere in the logs.
    void expectLoggedWithoutContent(const char* list)
    {
        const QString all = syncLogs.join(QLatin1Char('\n'));
        EXPECT_EQ(
            syncLogs
                .filter(QStringLiteral("Skipped 1 elements of \"%1\" not readable as JSON").arg(QLatin1String(list)))
                .size(),
            1)
            << all.toStdString();
        EXPECT_FALSE(all.contains(QLatin1String(GetParam().content))) << all.toStdString();
    }
};

TEST_P(RefusedElementTest, InTheChatListItIsSkippedAndTheFirstSyncStoresItsPoint)
{
    const RefusedElement& element = GetParam();
    signIn(1);
    // The start is matched byte for byte, so the body must be written without a space after the
    // colon. The lambda holds its own copy of the row.
    server.rewriteNextAnswer(kChats,
                             [element](QByteArray body) { return withFirstElement(body, "\"data\":[", element.chat); });
    test::awaitTask(sync->forceSync());
    drainEvents();
    for (const qint64 id : {1, 2, 3})
        EXPECT_TRUE(chat(id).has_value()) << id << "\n" << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lastSyncAt().has_value()) << "asking again would bring the same element";
    expectLoggedWithoutContent("chats");
}

TEST_P(RefusedElementTest, InTheSyncAnswerItIsSkippedAndTheRestStoredAndThePointMoves)
{
    const RefusedElement& element = GetParam();
    startAsAlice();
    const std::optional<QString> point = lastSyncAt();
    // With the live channel closed the three messages can reach Alice through the sync answer
    // alone, which is what gets spoiled. They also give that list the element withFirstElement
    // needs.
    socket->disconnect();
    ASSERT_TRUE(waitUntil([&] { return server.socketCount() == 0; }));
    QStringList posted;
    for (int i = 0; i < 3; ++i)
        posted << postAs(2, QStringLiteral("1"), QStringLiteral("while away %1").arg(i));
    server.rewriteNextAnswer(
        kSync, [element](QByteArray body) { return withFirstElement(body, "\"messages\":[", element.message); });
    test::awaitTask(sync->forceSync());
    drainEvents();
    for (const QString& id : std::as_const(posted))
        EXPECT_TRUE(hasMessage(QStringLiteral("1"), id)) << id.toStdString() << "\n"
                                                         << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(hasMessage(QStringLiteral("1"), QStringLiteral("bad")));
    EXPECT_NE(lastSyncAt(), point) << "the point moves past what cannot be read";
    // Rules out the fallback: the messages were stored from the spoiled answer itself.
    EXPECT_TRUE(syncLogs.filter(QStringLiteral("Sync endpoint failed")).isEmpty());
    expectLoggedWithoutContent("messages");
}

INSTANTIATE_TEST_SUITE_P(Elements, RefusedElementTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedElement>& info) {
                             return std::string(info.param.name);
                         });

// ---- an answer most of whose elements are refused

// The answer with every element of its messages refused by the parser (a number beyond a double).
QByteArray everyMessageRefused(const QByteArray& body)
{
    // The result is put together as text because a number beyond a double cannot be held in a Json
    // value and written out again.
    const Json answer = Json::parse(body.constBegin(), body.constEnd());
    QByteArray list = "[";
    for (const auto& m : answer["data"]["messages"]) {
        if (list.size() > 1)
            list += ',';
        // Dropping the opening brace lets the bad number go in front: {"id":"a"} becomes
        // {"n":1e400,"id":"a"}. The rest of the message stays as the server wrote it.
        list += "{\"n\":1e400," + QByteArray::fromStdString(m.dump()).mid(1);
    }
    list += ']';
    Json rest = answer;
    // A placeholder marks the spot, and its quotes are replaced with it so that a list and not a
    // string ends up there. The same quoted word must not occur elsewhere in the body.
    rest["data"]["messages"] = "LIST";
    return QByteArray::fromStdString(rest.dump()).replace("\"LIST\"", list);
}

class MostlyRefusedSyncTest : public RealtimeTest {};

// Follows three unreadable answers in a row. The first two leave the point unset and queue a
// retry; the third stores it, at the price of the six messages that were never read.
TEST_F(MostlyRefusedSyncTest, AFirstSyncWhoseMessagesAreAllRefusedHoldsThePointUntilTheThirdSuchAnswer)
{
    QStringList posted;
    // Posted before Alice signs in, so they come with her first sync and not over the socket.
    for (int i = 0; i < 6; ++i)
        posted << postAs(2, QStringLiteral("1"), QStringLiteral("unreadable %1").arg(i));
    auto retries = std::make_shared<FakeScheduler>();
    sync->setScheduler(retries);
    signIn(1);

    // Two such answers in a row: nothing is stored as the point, and each is asked again on the back-off.
    server.rewriteNextAnswer(kSync, everyMessageRefused);
    test::awaitTask(sync->forceSync());
    drainEvents();
    EXPECT_EQ(lastSyncAt(), std::nullopt)
        << "the first answer stored the point " << lastSyncAt().value_or(QString()).toStdString() << "\n"
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    for (const qint64 id : {1, 2, 3})
        EXPECT_TRUE(chat(id).has_value()) << id;
    ASSERT_EQ(retries->pendingCount(), 1);
    // Each rewrite covers one answer, so it is set again before every retry.
    server.rewriteNextAnswer(kSync, everyMessageRefused);
    ReplyWatch second(kSync);
    // Advances by the delay that was queued, because the back-off grows between the attempts.
    retries->advance(retries->entries.back()->delay);
    ASSERT_TRUE(second.wait());
    ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::syncsRunning(*sync) == 0; }));
    EXPECT_EQ(lastSyncAt(), std::nullopt) << "the second answer";
    ASSERT_EQ(retries->pendingCount(), 1);

    // The third: what could be read stays stored and the point moves, so the sync does not stick.
    server.rewriteNextAnswer(kSync, everyMessageRefused);
    ReplyWatch third(kSync);
    retries->advance(retries->entries.back()->delay);
    ASSERT_TRUE(third.wait());
    ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::syncsRunning(*sync) == 0; }));
    EXPECT_TRUE(lastSyncAt().has_value()) << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(retries->pendingCount(), 0);
    // Two waits for three attempts: 2 seconds after the first, 4 after the second, and none after
    // the third.
    EXPECT_EQ(retries->delaysInSeconds(), (std::vector<int>{2, 4}));
    for (const QString& id : std::as_const(posted))
        EXPECT_FALSE(hasMessage(QStringLiteral("1"), id)) << id.toStdString();
    EXPECT_EQ(requestsTo(QStringLiteral("GET"), kChats), 1) << "the list is stored once";
}

// ---- the cost of a failing sync

class FailingSyncTest : public RealtimeTest {};

// Each of the 120 steps drops the socket and moves the back-off by 30 seconds, which makes 3600
// seconds. The 400 queued failures allow for more than three syncs a step.
TEST_F(FailingSyncTest, AnHourOfFailedSyncsAndReconnectsAsksForTheWholeListAtMostTwice)
{
    startAsAlice();
    auto retries = std::make_shared<FakeScheduler>();
    sync->setScheduler(retries);
    // The sync answers 500 for the whole hour; the socket is cut every 30 s and comes back.
    for (int i = 0; i < 400; ++i)
        server.respondOnce(kSync, 500, R"({"error":"down"})");
    server.clearRequests();
    const auto settled = [&] {
        // Events are drained only once no sync is running. The comma expression then yields true,
        // so a timeout is still reported as false.
        return waitUntil([&] { return SyncServiceTestAccess::syncsRunning(*sync) == 0; }) && (drainEvents(), true);
    };
    test::awaitTask(sync->forceSync());
    ASSERT_TRUE(settled());
    for (int step = 0; step < 120; ++step) {
        // Read before the connections drop, so that a quick reconnect still counts as a new
        // handshake.
        const quint64 handshakes = socket->handshakes();
        server.dropConnections();
        ASSERT_TRUE(waitUntil([&] { return socket->handshakes() > handshakes; })) << step;
        ASSERT_TRUE(settled());
        retries->advance(std::chrono::seconds(30));
        ASSERT_TRUE(settled());
    }
    EXPECT_LE(requestsTo(QStringLiteral("GET"), kChats), 2);
    // The lower bound keeps the test from passing with a client that saves list requests by giving
    // up on the sync.
    EXPECT_GE(requestsTo(QStringLiteral("GET"), kSync), 15) << "the sync is still tried on its back-off";
}

// ---- chats left on another device while this one was closed

class LeftWhileClosedTest : public RealtimeTest {
protected:
    // The client started again as Alice: its first catch-up, and the one after the handshake.
    void startAgain()
    {
        // Counted first, because the frame awaited below may be sent while initialize is still
        // running.
        const int registered = framesFrom(1, "register_user");
        ReplyWatch syncs(kSync);
        test::awaitTask(sync->initialize(1));
        ASSERT_TRUE(waitUntil([&] { return framesFrom(1, "register_user") > registered; }));
        ASSERT_TRUE(syncs.wait(2));
        // The second reply may still be on its way into the store, so its arrival alone is not
        // enough.
        ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::settled(*sync); }));
        drainEvents();
    }
    int listRequests() const { return requestsTo(QStringLiteral("GET"), kChats); }
};

// Three starts against one count of list requests: none within the day, one after it, and no more
// after that.
TEST_F(LeftWhileClosedTest, TheFirstCatchUpADayAfterTheLastWholeListRemovesItAndNoneComesSooner)
{
    startAsAlice();
    const QString inTwo = postAs(2, QStringLiteral("2"), QStringLiteral("before Alice left"));
    ASSERT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("2"), inTwo); }));
    server.clearRequests();

    // Closed; Alice leaves chat 2 on another device. Within the day of the first sync's list a
    // start asks for no other.
    restart();
    // Alice's client is closed, so no live event tells it of the leave. The start that follows
    // asks for no list, which leaves the removal to the daily one.
    ASSERT_EQ(callAs(1, "DELETE", QStringLiteral("/api/chats/2/leave")), 200);
    startAgain();
    EXPECT_EQ(listRequests(), 0) << syncLogs.join(QLatin1Char('\n')).toStdString();

    // Closed again until a day later on the server's clock.
    restart();
    // A minute past 24 hours, 86460 seconds, so the day is clearly over. The clock is set before
    // the start that has to notice it.
    server.stopClockAt(QDateTime::currentDateTimeUtc().addSecs(24 * 3600 + 60));
    startAgain();
    EXPECT_FALSE(chat(2).has_value()) << syncLogs.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages(QStringLiteral("2")).isEmpty());
    EXPECT_TRUE(chat(1).has_value());
    EXPECT_TRUE(chat(3).has_value());
    // Counted since the clear near the top, so it covers both starts: none from the first and one
    // from the second.
    EXPECT_EQ(listRequests(), 1);

    // Not again within that day: neither a catch-up nor another start.
    test::awaitTask(sync->forceSync());
    restart();
    startAgain();
    EXPECT_EQ(listRequests(), 1);
}

// The daily list is held open on the server while a message arrives live. The message must be
// stored without waiting for the list, and must survive the list's end.
TEST_F(LeftWhileClosedTest, ALiveMessageWhileTheDailyListIsReadIsStoredBeforeTheListEnds)
{
    startAsAlice();
    server.clearRequests();
    restart();
    server.stopClockAt(QDateTime::currentDateTimeUtc().addSecs(24 * 3600 + 60));
    server.holdAnswers(kChats);
    const int registered = framesFrom(1, "register_user");
    test::awaitTask(sync->initialize(1));
    // The daily list has been asked for and is stuck at the server, so whatever follows happens
    // while it is being read.
    ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(kChats) == 1; }))
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    // Alice must be registered on the socket before Bob posts, so that his message has a live way
    // in.
    ASSERT_TRUE(waitUntil([&] { return framesFrom(1, "register_user") > registered; }));

    const QString live = postAs(2, QStringLiteral("1"), QStringLiteral("while the list is read"));
    EXPECT_TRUE(waitUntil([&] { return hasMessage(QStringLiteral("1"), live); }))
        << syncLogs.join(QLatin1Char('\n')).toStdString();
    // Proves the order: the message was already stored while the list was still held.
    EXPECT_EQ(server.heldAnswers(kChats), 1) << "the list has not ended";

    server.releaseAnswers(kChats);
    ASSERT_TRUE(waitUntil([&] { return SyncServiceTestAccess::settled(*sync); }));
    drainEvents();
    EXPECT_TRUE(hasMessage(QStringLiteral("1"), live));
    // The list finishes after the message was stored and must not put an older last message back
    // in the chat's row.
    EXPECT_EQ(chat(1)->lastMessage(), QStringLiteral("while the list is read"));
    EXPECT_EQ(listRequests(), 1);
}

}  // namespace
}  // namespace zelmo::test
