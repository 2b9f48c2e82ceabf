// The chats list against its floor: from a store of 1,000 chats (200 with drafts) to a model
// filled and one screen of rows laid out and painted offscreen, as a ratio to the bare store
// read in the same run. The daily list's cases are in daily_list_bench.cpp.
#include "support/await_task.h"
#include "support/timing_reporter.h"

#include "core/platform/sqlite_access.h"
#include "core/theme/app_theme.h"
#include "data/local/local_database.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace zelmo;

namespace {

constexpr int kChats = 1000;
constexpr int kDrafts = 200;
constexpr qint64 kBase = 1'700'000'000'000;

class BenchDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

Chat chatAt(int i)
{
    static const char* icons[] = {"🏰", "🌊", "chat", "☕", "🎨"};
    static const char* colors[] = {"#2196F3", "#00BCD4", "#E53935", "#43A047", "#8E24AA"};
    Chat::Data d;
    d.id = i + 1;
    d.name = QStringLiteral("Chat number %1").arg(i);
    d.icon = QString::fromUtf8(icons[i % 5]);
    d.color = QString::fromLatin1(colors[i % 5]);
    d.type = i % 9 == 0 ? Chat::kDirectType : 0;
    d.ownerId = 100 + i % 7;
    d.username = QStringLiteral("chat_%1").arg(i);
    d.unreadCount = i % 4;
    d.notificationsEnabled = i % 3 != 0;
    d.lastMessage = QStringLiteral("See you there at eight, we will meet by the fountain near the old market");
    d.createdAt = DateTime::fromMillisecondsSinceEpoch(kBase - 86'400'000);
    d.updatedAt = DateTime::fromMillisecondsSinceEpoch(kBase + i * 60'000);
    return Chat(std::move(d));
}

struct Fixture {
    std::shared_ptr<BenchDirs> dirs = std::make_shared<BenchDirs>();
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;

    Fixture()
    {
        test::awaitTask(store.init(dirs->databasesPath()));
        QList<Chat> chats;
        for (int i = 0; i < kChats; ++i)
            chats << chatAt(i);
        test::awaitTask(store.upsertChats(chats));
        for (int i = 0; i < kDrafts; ++i)
            test::awaitTask(store.saveDraft(QString::number(i * 5 + 1), QStringLiteral("draft\ntext to finish")));
    }
    static Fixture& get()
    {
        static Fixture f;
        return f;
    }
};

void Floor_GetChats(benchmark::State& state)
{
    auto& f = Fixture::get();
    for (auto _ : state) {
        auto list = test::awaitTask(f.store.getChats());
        benchmark::DoNotOptimize(list);
        if (list.size() != kChats)
            state.SkipWithError("wrong count");
    }
}

// The chats page's list: a model, a view of one screen and its delegate.
struct ShownList {
    ChatListModel model{[](const QList<qint64>& ids) { return Fixture::get().store.readChatRows(ids); }};
    OpeningListView view;
    QImage image{400, 800, QImage::Format_ARGB32_Premultiplied};

    ShownList()
    {
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setItemDelegate(new ChatRowDelegate(
            model, [] { return QStringLiteral("chat_3"); }, &view));
        view.resize(image.size());
        AppTheme::applyTo(&view, AppTheme::light());
    }
    void paint()
    {
        QPainter painter(&image);
        view.viewport()->render(&painter);
    }
};

void ChatsList_FillAndPaintScreen(benchmark::State& state)
{
    auto& f = Fixture::get();
    ShownList shown;
    ChatListModel& model = shown.model;
    for (auto _ : state) {
        auto list = test::awaitTask(f.store.getChatOrder());
        model.setOrder({});
        model.setOrder(std::move(list));
        shown.view.doItemsLayout();
        shown.paint();
        if (model.rowCount() != kChats)
            state.SkipWithError("wrong count");
    }
}

// Every row of a fresh read shown once, as a type-ahead that finds nothing reads it: each row is
// read from its columns then, where the store's read takes the order alone.
void ChatsList_EveryRowRead(benchmark::State& state)
{
    auto& f = Fixture::get();
    for (auto _ : state) {
        ChatListModel model([&f](const QList<qint64>& ids) { return f.store.readChatRows(ids); });
        model.setOrder(test::awaitTask(f.store.getChatOrder()));
        qsizetype titles = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const ChatRow chat = model.rowAt(row);
            titles += chat.name().size() + chat.unreadCount();
        }
        benchmark::DoNotOptimize(titles);
    }
}

// A few turns of the event loop: a publication or the delayed relayout, then the paint it asks for.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Live traffic on a list shown in a window: a chat further down gets a message and moves to the
// top, and the window paints what the view asks for, as the event loop does it. Run with Qt's own
// list view (the floor the view started from) and with the chats page's view, which moves the
// shifted rows' pixels and paints only the row the chat lands on.
void ChatsList_MoveOneRowShown(benchmark::State& state)
{
    auto& f = Fixture::get();
    ChatListModel model([&f](const QList<qint64>& ids) { return f.store.readChatRows(ids); });
    model.setOrder(test::awaitTask(f.store.getChatOrder()));
    std::unique_ptr<QListView> view =
        state.range(0) ? std::make_unique<OpeningListView>() : std::make_unique<QListView>();
    view->setModel(&model);
    view->setUniformItemSizes(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setItemDelegate(new ChatRowDelegate(
        model, [] { return QStringLiteral("chat_3"); }, view.get()));
    view->resize(400, 800);
    AppTheme::applyTo(view.get(), AppTheme::light());
    view->show();
    settle();
    qint64 message = 0;
    for (auto _ : state) {
        const int from = 20 + int(message % 12);  // below the screen, as most chats are
        ChatRow::Data d = model.rowAt(from).data();
        d.lastMessage = QStringLiteral("Live message %1 on its way to the top of the list").arg(++message);
        d.updatedAt = DateTime::fromMillisecondsSinceEpoch(kBase + 100'000'000 + message * 1000);
        ChatListUpdate update;
        update.changes.push_back({ChatRow(std::move(d)), from, 0});
        model.applyUpdate(update);
        settle();
    }
}

// The store's list made `count` chats long (the other runs, which read 1,000, come first).
void resizeTo(Fixture& f, int count)
{
    static int stored = kChats;
    QList<Chat> more;
    for (; stored < count; ++stored)
        more << chatAt(stored);
    if (!more.isEmpty())
        test::awaitTask(f.store.upsertChats(more));
    for (; stored > count; --stored)
        test::awaitTask(f.store.deleteChat(stored));  // chat i has the id i + 1
}

// A message to the least recently active chat, from the store's write to the shown list's paint:
// the chat moves from the bottom to the top (below the chats with drafts) whatever the list's length. The same figure
// at 100, 1,000 and 10,000 chats is the goal.
void ChatsList_MessageToLowestChat(benchmark::State& state)
{
    auto& f = Fixture::get();
    resizeTo(f, int(state.range(0)));
    ShownList shown;
    ChatListModel& model = shown.model;
    shown.view.show();
    shown.view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Subscription moves = f.store.chatListUpdates().listen([&](const ChatListUpdate& u) { model.applyUpdate(u); });
    model.setOrder(test::awaitTask(f.store.getChatOrder()));
    settle();
    static qint64 at = kBase + 1'000'000'000;
    for (auto _ : state) {
        const qint64 lowest = model.ids().last();
        test::awaitTask(f.store.updateChatLastMessage(QString::number(lowest), QStringLiteral("Live message"),
                                                      DateTime::fromMillisecondsSinceEpoch(at += 1000), 1));
        // Until the store's publication (at most one a frame) has moved it and the view painted it.
        while (model.ids().last() == lowest)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
    }
    if (model.rowCount() != state.range(0))
        state.SkipWithError("wrong count");
}

// The same message while the pointer is over the list (as when a chat is opened by a click): the
// chat keeps its row and shows the message there until the pointer leaves. The same figure at
// 100, 1,000, 10,000 and 30,000 chats is the goal: a held move passed over every chat once.
void ChatsList_MoveWhileHeld(benchmark::State& state)
{
    auto& f = Fixture::get();
    resizeTo(f, int(state.range(0)));
    ShownList shown;
    ChatListModel& model = shown.model;
    shown.view.show();
    model.setOrder(test::awaitTask(f.store.getChatOrder()));
    // No pace: within it, the list before would have put the move off to a later turn.
    model.setOrderHeld(true);
    settle();
    qint64 message = 0;
    for (auto _ : state) {
        const int from = 2 + int(message % 6);  // a row on screen, as the opened chat's is
        ChatRow::Data d = model.rowAt(from).data();
        d.lastMessage = QStringLiteral("Live message %1 while the list is held").arg(++message);
        ChatListUpdate update;
        update.changes.push_back({ChatRow(std::move(d)), from, 0});
        model.applyUpdate(update);
        settle();
    }
    model.setOrderHeld(false);
    if (model.rowCount() != state.range(0))
        state.SkipWithError("wrong count");
}

}  // namespace

BENCHMARK(Floor_GetChats)->Unit(benchmark::kMillisecond);
BENCHMARK(ChatsList_FillAndPaintScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(ChatsList_EveryRowRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ChatsList_MoveOneRowShown)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChatsList_MessageToLowestChat)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChatsList_MoveWhileHeld)->Arg(100)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zelmo::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto list = reporter.times.find("ChatsList_FillAndPaintScreen");
    const auto floor = reporter.times.find("Floor_GetChats");
    if (list != reporter.times.end() && floor != reporter.times.end() && floor->second > 0)
        std::printf("\nRatio to the bare getChats read (target <= 2x): %.2fx\n", list->second / floor->second);
    std::printf("One row moved to the top of a shown list, the chats page's view to Qt's list view:\n");
    reporter.printRatio("move and paint", "ChatsList_MoveOneRowShown/1", "ChatsList_MoveOneRowShown/0");
    std::printf(
        "A message to the bottom chat, stored, published and painted, to the same at 1,000 chats (cpu goal 1.0 +-0.2):\n");
    reporter.printRatio("100 chats", "ChatsList_MessageToLowestChat/100", "ChatsList_MessageToLowestChat/1000");
    reporter.printRatio("10,000 chats", "ChatsList_MessageToLowestChat/10000", "ChatsList_MessageToLowestChat/1000");
    std::printf("The daily list applied (read, parsed, stored, published, painted), CPU of the calling thread:\n");
    reporter.printRatio("30,000 / 1,000 chats", "DailyList_Apply/30000/1/iterations:2",
                        "DailyList_Apply/1000/1/iterations:2");
    reporter.printRatio("parsed aside / here", "DailyList_Apply/30000/1/iterations:2",
                        "DailyList_Apply/30000/0/iterations:2");
    benchmark::Shutdown();
    return 0;
}
