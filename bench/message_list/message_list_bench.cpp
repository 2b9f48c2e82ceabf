// The message list against its floor: one screen of a 10,000-message chat (mixed lengths,
// replies, reactions) laid out and painted offscreen: first paint, a scroll of one screen and a
// wheel step's frame, as ratios to drawing the same texts, already laid out, over the same
// background layer in the same run. Senders have emoji avatars and the list is drawn over the
// chat's background layer, as in the chat screen.
// Also a message of 1 MB and of 10 MB from the wire to the screen (read, stored, read back, shown),
// and the chat's background layer painted in a new colour against a repaint.
#include "support/await_task.h"
#include "support/timing_reporter.h"

#include "core/platform/sqlite_access.h"
#include "core/theme/app_theme.h"
#include "data/local/local_database.h"
#include "presentation/pages/chat/chat_background.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/message_rules.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zelmo;

namespace {

constexpr int kMessages = 10'000;
constexpr int kWidth = 480;
constexpr int kHeight = 900;
constexpr qint64 kNewestMs = 1'700'000'000'000;

const char* kWords[] = {"market", "square", "bridge", "coffee",  "river", "tonight", "tomorrow",
                        "we",     "meet",   "near",   "the",     "old",   "town",    "hall",
                        "at",     "eight",  "bring",  "friends", "😀",     "🎉"};

Message messageAt(int i)
{
    Message::Data d;
    d.id = QStringLiteral("m%1").arg(i);
    d.chatId = QStringLiteral("5");
    // Runs of one to four messages per sender.
    d.senderId = 1 + (i / (1 + i % 4)) % 4;
    d.sentAt = DateTime::fromMillisecondsSinceEpoch(kNewestMs - qint64(i) * 45'000);
    const int words = 2 + (i * 7919) % 60;
    QString text;
    for (int w = 0; w < words; ++w) {
        if (w)
            text += QLatin1Char(' ');
        text += QString::fromUtf8(kWords[(i + w * 31) % 20]);
    }
    if (i % 7 == 3)
        text = QStringLiteral("> @anna: ") + QString::fromUtf8(kWords[i % 20]) + QStringLiteral(" and more quoted\n") +
               text;
    d.content = text;
    if (i % 50 == 17) {
        d.type = MessageType::system;
        d.content = QStringLiteral("Square claimed near the old bridge");
    }
    if (i % 5 == 1) {
        for (int r = 0; r < 1 + i % 3; ++r)
            d.reactions << MessageReaction(
                {d.id, QString::number(r + 1), QString::fromUtf8(kWords[18 + r % 2]), d.sentAt});
    }
    MessageSender::Data s;
    s.id = d.senderId;
    s.name = QStringLiteral("Member %1").arg(d.senderId);
    s.username = QStringLiteral("member%1").arg(d.senderId);
    s.avatarColor = QStringLiteral("#1E88E5");
    const char* avatars[] = {"🦊", "🐼", "🚲", "🌻"};
    s.avatarEmoji = QString::fromUtf8(avatars[d.senderId % 4]);
    d.sender = MessageSender(s);
    return Message(std::move(d));
}

struct Fixture {
    MessageListModel model;
    ChatBackground background;
    MessageListView view{&model, &background};
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};

    Fixture()
    {
        QList<Message> list;
        list.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i)
            list << messageAt(i);
        AppTheme::applyTo(&background, AppTheme::light());
        background.setChat(QStringLiteral("#43A047"), 2);
        background.resize(kWidth, kHeight);
        view.resize(kWidth, kHeight);
        view.setCurrentUserId(1);
        model.setMessages(list);
    }
    // The background layer and the list over it, as one repaint of the chat area shows them.
    void paint()
    {
        QPainter painter(&image);
        background.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // Never destroyed: its widgets must not outlive the application object at exit.
    static Fixture& get()
    {
        static Fixture* f = new Fixture;
        return *f;
    }
    // The rows of the screen at the newest end, as the first paint shows them.
    QList<int> visibleRows()
    {
        QList<int> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect r = view.rowRect(model.messageAt(row).id());
            if (r.isNull() || r.bottom() < 0)
                break;
            rows << row;
        }
        return rows;
    }
};

// The floor: the same background layer and the texts of the screen's rows, already laid out at
// the bubble's width, drawn where the rows put them. What a frame cannot do with less.
void Floor_LaidOutTextScreen(benchmark::State& state)
{
    auto& f = Fixture::get();
    f.view.jumpToOffset(0);
    f.paint();
    const QList<int> rows = f.visibleRows();
    const QFont font = MessageFonts::from(f.view.font()).body;
    const qreal width = kWidth * MessageListMetrics::maxBubbleShare - 32;
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    std::vector<QPointF> origins;
    for (int row : rows) {
        auto layout = std::make_unique<QTextLayout>(getMessageBody(f.model.messageAt(row).content()), font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        qreal y = 0;
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        const QRect r = f.view.rowRect(f.model.messageAt(row).id());
        origins.emplace_back(80, r.top() + 8);
        layouts.push_back(std::move(layout));
    }
    for (auto _ : state) {
        QPainter p(&f.image);
        f.background.render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        for (size_t i = 0; i < layouts.size(); ++i)
            layouts[i]->draw(&p, origins[i]);
    }
    state.counters["rows"] = rows.size();
}

void MessageList_FirstPaint(benchmark::State& state)
{
    auto& f = Fixture::get();
    f.view.jumpToOffset(0);
    for (auto _ : state) {
        f.view.layoutCache().clear();
        f.paint();
    }
}

void MessageList_ScrollOneScreen(benchmark::State& state)
{
    auto& f = Fixture::get();
    f.view.layoutCache().clear();
    f.view.jumpToOffset(0);
    f.paint();
    const qreal screen = kHeight - 60;
    for (auto _ : state) {
        // Into rows not laid out yet, towards older messages.
        f.view.scrollBy(screen);
        f.paint();
        if (f.view.distanceToOldest() < 2 * kHeight) {
            state.PauseTiming();
            f.view.layoutCache().clear();
            f.view.jumpToOffset(0);
            f.paint();
            state.ResumeTiming();
        }
    }
}

void MessageList_ScrollBackCached(benchmark::State& state)
{
    auto& f = Fixture::get();
    f.view.jumpToOffset(0);
    f.paint();
    const qreal screen = kHeight - 60;
    f.view.scrollBy(screen);
    f.paint();
    quint64 redone = 0;
    bool up = false;
    for (auto _ : state) {
        const quint64 before = f.view.layoutCache().computations();
        f.view.scrollBy(up ? screen : -screen);
        f.paint();
        redone += f.view.layoutCache().computations() - before;
        up = !up;
    }
    state.counters["layouts_redone"] = double(redone);
    if (redone != 0)
        state.SkipWithError("a row whose message and width did not change was laid out again");
}

// One frame at 60 wheel steps a second: 60 pixels towards older messages over rows laid out
// before, as a reader scrolls back through a chat already seen.
void MessageList_WheelFrame(benchmark::State& state)
{
    auto& f = Fixture::get();
    constexpr qreal kStep = 60;
    constexpr qreal kBand = 40'000;  // some 500 rows, then back to the newest end
    f.view.jumpToOffset(0);
    for (qreal y = 0; y < kBand; y += kHeight / 2) {
        f.view.jumpToOffset(y);
        f.paint();
    }
    f.view.jumpToOffset(0);
    f.paint();
    qreal at = 0;
    const quint64 before = f.view.layoutCache().computations();
    for (auto _ : state) {
        at += kStep;
        if (at > kBand) {
            state.PauseTiming();
            at = 0;
            f.view.jumpToOffset(0);
            f.paint();
            state.ResumeTiming();
        }
        f.view.scrollBy(kStep);
        f.paint();
    }
    state.counters["layouts_redone"] = double(f.view.layoutCache().computations() - before);
}

class BenchDirs : public SqliteAccess {
public:
    QString databasesPath() override { return dir.path() + QStringLiteral("/databases"); }
    QTemporaryDir dir;
};

// One frame's text as the socket receives it: a message whose text is `bytes` long.
std::string hugeMessageFrame(qsizetype bytes)
{
    std::string words;
    words.reserve(size_t(bytes));
    for (int i = 0; qsizetype(words.size()) < bytes; ++i)
        words += std::string(kWords[i % 18]) + ' ';
    words.resize(size_t(bytes));
    Json m = {{"id", "900001"},   {"chat_id", "5"}, {"sender_id", 2},
              {"content", words}, {"type", "text"}, {"sent_at", "2023-11-14T22:13:21.000Z"}};
    return Json{{"type", "new_message"}, {"data", m}}.dump();
}

// Reading the frame's JSON alone: the part that must grow with the size.
void Floor_DecodeHugeFrame(benchmark::State& state)
{
    const std::string frame = hugeMessageFrame(state.range(0));
    for (auto _ : state) {
        Json decoded = Json::parse(frame);
        benchmark::DoNotOptimize(decoded);
    }
}

// The whole way of one huge message on the UI thread: the frame decoded, the message read,
// stored, read back with its chat's page and shown.
void MessageList_HugeMessageToScreen(benchmark::State& state)
{
    static auto dirs = std::make_shared<BenchDirs>();
    static const std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    static LocalDatabase& store = *storeOwned;
    if (!store.isOpen()) {
        test::awaitTask(store.init(dirs->databasesPath()));
    }
    // A view of its own: the screen fixture stays as the other cases measure it.
    MessageListModel model;
    MessageListView view(&model);
    AppTheme::applyTo(&view, AppTheme::light());
    view.resize(kWidth, kHeight);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QList<Message> history;
    for (int i = 0; i < 49; ++i)
        history << messageAt(i);
    test::awaitTask(store.insertMessages(history));
    const std::string frame = hugeMessageFrame(state.range(0));
    for (auto _ : state) {
        const Json decoded = Json::parse(frame);
        test::awaitTask(store.insertMessage(Message::fromJson(decoded["data"])));
        model.setMessages(test::awaitTask(store.getMessages(QStringLiteral("5"), 50, 0)));
        QPainter painter(&image);
        view.viewport()->render(&painter);
        state.PauseTiming();
        painter.end();
        model.setMessages({});
        view.layoutCache().clear();
        state.ResumeTiming();
    }
}

// A chat's layer behind the messages at a window's size, the first paint of a chat in a colour
// not painted before (as opening such a chat does) against a repaint in a colour painted before.
void chatLayerPaints(benchmark::State& state, bool newColour)
{
    ChatBackground layer;
    AppTheme::applyTo(&layer, AppTheme::light());
    layer.resize(1280, 800);
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    int hue = 0;
    for (auto _ : state) {
        if (newColour)
            hue = (hue + 1) % 360;  // far more colours than the kept pictures hold
        layer.setChat(QColor::fromHsv(hue, 200, 180).name(), 2);
        QPainter painter(&image);
        layer.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
}

void Floor_ChatLayerRepaint(benchmark::State& state)
{
    chatLayerPaints(state, false);
}

void ChatLayer_NewColour(benchmark::State& state)
{
    chatLayerPaints(state, true);
}

}  // namespace

BENCHMARK(Floor_LaidOutTextScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageList_FirstPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageList_ScrollOneScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageList_ScrollBackCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageList_WheelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_DecodeHugeFrame)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(MessageList_HugeMessageToScreen)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Floor_ChatLayerRepaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChatLayer_NewColour)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    zelmo::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios to drawing the same screen's laid-out texts over the same background:\n");
    reporter.printRatio("first paint", "MessageList_FirstPaint", "Floor_LaidOutTextScreen");
    reporter.printRatio("scroll one screen", "MessageList_ScrollOneScreen", "Floor_LaidOutTextScreen");
    reporter.printRatio("scroll back (cached)", "MessageList_ScrollBackCached", "Floor_LaidOutTextScreen");
    reporter.printRatio("wheel frame", "MessageList_WheelFrame", "Floor_LaidOutTextScreen");
    std::printf("\nA huge message from the wire to the screen, to the same floor (the frame's decoding\n"
                "grows with the size; what is stored and laid out is bounded):\n");
    reporter.printRatio("1 MB message", "MessageList_HugeMessageToScreen/1048576", "Floor_LaidOutTextScreen");
    reporter.printRatio("10 MB message", "MessageList_HugeMessageToScreen/10485760", "Floor_LaidOutTextScreen");
    std::printf("\nThe same to decoding the frame's JSON alone (goal: close to 1x at both sizes):\n");
    reporter.printRatio("1 MB message", "MessageList_HugeMessageToScreen/1048576", "Floor_DecodeHugeFrame/1048576");
    reporter.printRatio("10 MB message", "MessageList_HugeMessageToScreen/10485760", "Floor_DecodeHugeFrame/10485760");
    std::printf("\nA chat's background layer in a colour not painted before, to a repaint in one that was:\n");
    reporter.printRatio("new colour", "ChatLayer_NewColour", "Floor_ChatLayerRepaint");
    benchmark::Shutdown();
    return 0;
}
