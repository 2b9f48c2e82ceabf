// The daily chat list applied to a store of 1,000 and of 30,000 chats that a shown list follows:
// the answer read in pieces, its elements parsed (on the calling thread, or on a worker as the
// sync does), stored a page at a time and published to the list. A twentieth of the chats moved
// since the last list. The CPU column is the calling (UI) thread's.
#include "support/await_task.h"

#include "core/platform/sqlite_access.h"
#include "core/theme/app_theme.h"
#include "data/datasources/chat_list_page.h"
#include "data/local/local_database.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace zelmo;

// Named apart from the other cases of the program: the build may join their sources into one.
namespace daily_list {

constexpr qint64 kBase = 1'700'000'000'000;
constexpr qsizetype kPiece = 16 * 1024;
constexpr size_t kPage = 200;

class DailyDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

// Chat i as the server lists it; `round` moves every twentieth chat with a new message.
Chat listedChat(int i, int round)
{
    Chat::Data d;
    d.id = i + 1;
    d.name = QStringLiteral("Chat number %1").arg(i);
    d.icon = QStringLiteral("chat");
    d.color = QStringLiteral("#2196F3");
    d.ownerId = 100 + i % 7;
    d.username = QStringLiteral("chat_%1").arg(i);
    d.description = QStringLiteral("A chat about the old market, its stalls and the fountain near it");
    d.unreadCount = i % 4;
    d.memberCount = 10 + i % 50;
    const bool moved = i % 20 == round % 20;
    d.lastMessage = moved ? QStringLiteral("Round %1: see you there at eight").arg(round)
                          : QStringLiteral("See you there at eight, we will meet by the fountain");
    d.createdAt = DateTime::fromMillisecondsSinceEpoch(kBase - 86'400'000);
    d.updatedAt = DateTime::fromMillisecondsSinceEpoch(kBase + i * 60'000 + (moved ? 10'000'000'000LL + round : 0));
    return Chat(std::move(d));
}

QByteArray listBody(int chats, int round)
{
    Json list = Json::array();
    for (int i = chats - 1; i >= 0; --i)
        list.push_back(listedChat(i, round).toJson());
    return QByteArray::fromStdString(Json{{"data", std::move(list)}}.dump());
}

// A store of `chats` chats with the chats page's list following it.
struct Followed {
    std::shared_ptr<DailyDirs> dirs = std::make_shared<DailyDirs>();
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    ChatListModel model{[this](const QList<qint64>& ids) { return store.readChatRows(ids); }};
    OpeningListView view;
    Subscription following;
    int round = 0;

    explicit Followed(int chats)
    {
        test::awaitTask(store.init(dirs->databasesPath()));
        QList<Chat> all;
        for (int i = 0; i < chats; ++i)
            all << listedChat(i, 0);
        test::awaitTask(store.upsertChats(all));
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(new ChatRowDelegate(
            model, [] { return QString(); }, &view));
        view.resize(400, 800);
        AppTheme::applyTo(&view, AppTheme::light());
        view.show();
        following = store.chatListUpdates().listen([this](const ChatListUpdate& u) { model.applyUpdate(u); });
        model.setOrder(test::awaitTask(store.getChatOrder()));
        QCoreApplication::processEvents();
    }
    static Followed& of(int chats)
    {
        // Never destroyed: its widgets must not outlive the application object at exit.
        static auto* made = new std::map<int, std::unique_ptr<Followed>>();
        auto& f = (*made)[chats];
        if (!f)
            f = std::make_unique<Followed>(chats);
        return *f;
    }
};

void storePage(Followed& f, QList<Chat> page)
{
    test::awaitTask(f.store.upsertChats(std::move(page)));
    QCoreApplication::processEvents();  // the publication, and the list's paint
}

// Arg 0: chats; arg 1: 0 parses each element on the calling thread, 1 on a worker.
void DailyList_Apply(benchmark::State& state)
{
    const int chats = int(state.range(0));
    const bool aside = state.range(1) != 0;
    Followed& f = Followed::of(chats);
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray body = listBody(chats, ++f.round);
        state.ResumeTiming();
        using List = SyncAnswerReader::List;
        SyncAnswerReader reader(qint64(32) << 20, SyncAnswerReader::Shape::chatList,
                                aside ? SyncAnswerReader::Elements::text : SyncAnswerReader::Elements::parsed);
        for (qsizetype at = 0; at < body.size(); at += kPiece) {
            reader.feed(QByteArrayView(body).sliced(at, std::min(kPiece, body.size() - at)));
            const bool last = at + kPiece >= body.size();
            if (last)
                reader.finish();
            while (reader.waiting(List::chats) >= kPage || (last && reader.waiting(List::chats) > 0)) {
                QList<Chat> page;
                if (aside) {
                    page = test::awaitTask(readChatListPageAside(reader.takeText(List::chats, kPage))).chats;
                } else {
                    for (const Json& e : reader.take(List::chats, kPage))
                        page << Chat::fromJson(json::asObject(e));
                }
                storePage(f, std::move(page));
            }
        }
        if (f.model.rowCount() != chats)
            state.SkipWithError("the list lost chats");
    }
}

}  // namespace daily_list

using daily_list::DailyList_Apply;
BENCHMARK(DailyList_Apply)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({30000, 0})
    ->Args({30000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
