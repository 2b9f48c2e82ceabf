// The message list keeps each row's painted picture: whatever changes how a row looks must show
// at once, exactly as a list painting the same rows for the first time shows them.
#include "core/theme/app_theme.h"
#include "core/time/clock.h"
#include "presentation/pages/chat/chat_background.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/message_list_scroll_bar.h"
#include "presentation/pages/chat/row_height_index.h"
#include "support/event_loop.h"
#include "support/fake_scheduler.h"
#include "texts/l10n/app_localizations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;

namespace {

constexpr qint64 kOwnId = 9;

Message message(const QString& id, qint64 sender, const QString& text, const DateTime& sentAt)
{
    Message::Data d;
    d.id = id;
    d.chatId = QStringLiteral("5");
    d.senderId = sender;
    d.content = text;
    d.sentAt = sentAt;
    MessageSender::Data s;
    s.id = sender;
    s.name = QStringLiteral("Member %1").arg(sender);
    d.sender = MessageSender(s);
    return Message(std::move(d));
}

// A screen of messages, newest first: own ones, others', a reply, one from yesterday, and a
// system message with its point button.
QList<Message> screenOfMessages()
{
    const DateTime today = DateTime::local(2026, 3, 5, 11, 0);
    QList<Message> list{
        message(QStringLiteral("own"), kOwnId, QStringLiteral("on my way"), today),
        message(QStringLiteral("other"), 2, QStringLiteral("see you at the old bridge"), today),
        message(QStringLiteral("reply"), 3, QStringLiteral("> @anna: the bridge\nthe one by the river"), today),
        message(QStringLiteral("yesterday"), 2, QStringLiteral("what about tomorrow"),
                DateTime::local(2026, 3, 4, 18, 30)),
    };
    Message::Data system;
    system.id = QStringLiteral("system");
    system.chatId = QStringLiteral("5");
    system.type = MessageType::system;
    system.content = QStringLiteral("Anna checked in");
    system.metadata = QStringLiteral(R"({"event":"point_created","point_id":7})");
    system.sentAt = DateTime::local(2026, 3, 4, 12, 0);
    list << Message(system);
    return list;
}

class RowPicturesTest : public ::testing::Test {
public:
    ScopedFixedClock clock{DateTime::local(2026, 3, 5, 12, 0)};
    MessageListModel model;
    std::shared_ptr<test::FakeScheduler> timers = std::make_shared<test::FakeScheduler>();
    qint64 nowMs = 0;
    std::unique_ptr<MessageListView> view;
    // The application's look before the test: the theme is switched as the running program does.
    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    QString styleSheet = qApp->styleSheet();

    void SetUp() override
    {
        AppTheme::apply(*qApp, AppTheme::light());
        AppLocalizations::load(LocaleId("en"));
        model.setMessages(screenOfMessages());
        view = makeView(QSize(420, 600));
        shown(*view);
    }
    void TearDown() override
    {
        view.reset();
        AppLocalizations::load(LocaleId("en"));
        qApp->setStyleSheet(styleSheet);
        QApplication::setPalette(palette);
        QApplication::setFont(font);
        drainEvents();
    }
    // `count` messages a minute apart from three senders, newest first, of 1 to `lengths` repeats.
    static QList<Message> minuteApart(int count, int lengths)
    {
        QList<Message> list;
        const DateTime newest = DateTime::local(2026, 3, 5, 11, 0);
        for (int i = 0; i < count; ++i)
            list << message(QStringLiteral("m%1").arg(i), 1 + i % 3,
                            QStringLiteral("message %1 ").arg(i).repeated(1 + i % lengths),
                            DateTime::fromMillisecondsSinceEpoch(newest.millisecondsSinceEpoch() - i * 60'000));
        return list;
    }
    std::unique_ptr<MessageListView> makeView(QSize size, Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        auto v = std::make_unique<MessageListView>(&model);
        v->setTiming(timers, [this] { return nowMs; });
        v->setCurrentUserId(kOwnId);
        v->setLayoutDirection(direction);
        v->resize(size);
        v->show();
        drainEvents();
        return v;
    }
    // The list's rows as a repaint shows them, at a pixel ratio.
    static QImage shown(MessageListView& v, qreal ratio = 1)
    {
        QImage image((QSizeF(v.viewport()->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        v.viewport()->render(&painter);
        return image;
    }
    // What the kept view shows against a list painting the same rows afresh.
    void expectShownAfresh(const char* change, qreal ratio = 1)
    {
        const std::unique_ptr<MessageListView> fresh = makeView(view->size(), view->layoutDirection());
        // Shown, it painted on screen already: nothing of that may stand in for this paint.
        fresh->rowPictures().clear();
        EXPECT_EQ(shown(*view, ratio), shown(*fresh, ratio)) << change << ": a kept picture is stale";
    }
};

}  // namespace

TEST_F(RowPicturesTest, EveryChangeOfARowsLookShowsAtOnce)
{
    struct Case {
        const char* change;
        std::function<void(RowPicturesTest&)> apply;
    } cases[] = {
        {"an edited message",
         [](RowPicturesTest& t) {
             QList<Message> list = t.model.messages();
             list[1] = list[1].copyWith({.content = QStringLiteral("see you at the new bridge")});
             t.model.setMessages(list);
         }},
        {"a reaction added",
         [](RowPicturesTest& t) {
             QList<Message> list = t.model.messages();
             list[1] = list[1].copyWith(
                 {.reactions = QList<MessageReaction>{MessageReaction(
                      {QStringLiteral("other"), QStringLiteral("9"), QStringLiteral("👍"), DateTime::now()})}});
             t.model.setMessages(list);
         }},
        {"a failed send",
         [](RowPicturesTest& t) {
             QList<Message> list = t.model.messages();
             list[0] = list[0].copyWith({.status = MessageStatus::failed});
             t.model.setMessages(list);
         }},
        {"the dark theme", [](RowPicturesTest&) { AppTheme::apply(*qApp, AppTheme::dark()); }},
        {"a narrower list", [](RowPicturesTest& t) { t.view->resize(300, 600); }},
        {"right to left", [](RowPicturesTest& t) { t.view->setLayoutDirection(Qt::RightToLeft); }},
        {"another language",
         [](RowPicturesTest&) {
             AppLocalizations::load(LocaleId("ru"));
             drainEvents();
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        const QImage before = shown(*view);
        c.apply(*this);
        drainEvents();
        EXPECT_NE(shown(*view), before) << c.change << " shows no change";
        expectShownAfresh(c.change);
        TearDown();
    }
}

TEST_F(RowPicturesTest, PicturesFollowThePixelRatioOfWhatTheyArePaintedOn)
{
    expectShownAfresh("twice the pixel ratio", 2);
    expectShownAfresh("back to one", 1);
}

TEST_F(RowPicturesTest, TheSendingClockAppearsOnTheKeptRow)
{
    QList<Message> list = model.messages();
    list[0] = list[0].copyWith({.status = MessageStatus::sending});
    model.setMessages(list);
    const QImage waiting = shown(*view);
    nowMs += 600;
    EXPECT_NE(shown(*view), waiting) << "the clock shows after half a second";
    list[0] = list[0].copyWith({.status = MessageStatus::sent});
    model.setMessages(list);
    expectShownAfresh("sent");
}

TEST_F(RowPicturesTest, TheHighlightLeavesNothingInTheKeptRows)
{
    const QImage plain = shown(*view);
    view->highlightMessage(QStringLiteral("other"));
    // The highlight's animation, stepped by hand.
    QVariantAnimation* highlight = nullptr;
    for (QVariantAnimation* a : view->findChildren<QVariantAnimation*>())
        if (a->state() == QAbstractAnimation::Running)
            highlight = a;
    ASSERT_NE(highlight, nullptr);
    highlight->pause();
    highlight->setCurrentTime(highlight->duration() / 4);
    EXPECT_NE(shown(*view), plain) << "the highlight shows";
    highlight->setCurrentTime(highlight->duration());
    EXPECT_EQ(highlight->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(shown(*view), plain) << "and leaves nothing behind";
}

TEST_F(RowPicturesTest, ScrollingCopiesKeptPicturesWithinABoundedBudget)
{
    model.setMessages(minuteApart(400, 5));
    view->viewport()->repaint();
    view->scrollBy(200);
    view->viewport()->repaint();
    // Back and forth over rows already shown: no row is painted again.
    const quint64 painted = view->rowPictures().paints();
    for (int i = 0; i < 6; ++i) {
        view->scrollBy(i % 2 ? 60 : -60);
        view->viewport()->repaint();
    }
    EXPECT_EQ(view->rowPictures().paints(), painted);
    // Through the whole history: only rows near the screen stay.
    for (int i = 0; i < 300 && view->distanceToOldest() > 0; ++i) {
        view->scrollBy(300);
        view->viewport()->repaint();
    }
    EXPECT_LE(view->rowPictures().bytes(), view->rowPictures().budget());
    EXPECT_LT(view->rowPictures().size(), 200);
    // Back at the newest rows: they are painted again into memory of pictures dropped on the way.
    view->jumpToOffset(0);
    view->viewport()->repaint();
    expectShownAfresh("rows painted into reused memory");
}

namespace {

// Collects the areas a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// The chat's layer with a bar above the list, as the chat page has the pinned banner: the list
// lies inside the layer away from its corner.
struct LayeredList {
    ChatBackground layer;
    std::unique_ptr<MessageListView> list;
    LayeredList(MessageListModel* model, bool backdrop, Qt::LayoutDirection direction)
    {
        layer.setChat(QStringLiteral("#3366cc"), 2);
        layer.setLayoutDirection(direction);
        auto* column = new QVBoxLayout(&layer);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QWidget(&layer);
        bar->setFixedHeight(48);
        column->addWidget(bar);
        list = std::make_unique<MessageListView>(model, &layer);
        list->setCurrentUserId(kOwnId);
        if (backdrop)
            list->setBackdrop(&layer);
        column->addWidget(list.get(), 1);
        layer.resize(420, 640);
        layer.show();
        drainEvents();
    }
};

// What a window shows: its backing store as the last paints left it.
QImage backingStoreOf(QWidget& window)
{
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The visible widgets stacked over `w` from outside it (over it or over one of its ancestors)
// that do not paint their whole area. With any of them Qt repaints `w` from its window down,
// through every widget on the way, rather than `w` alone.
QStringList coveringFromOutside(QWidget* w)
{
    QStringList found;
    const QRect area(w->mapTo(w->window(), QPoint()), w->size());
    for (QWidget* under = w; !under->isWindow(); under = under->parentWidget()) {
        const QObjectList& siblings = under->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(under) + 1; i < siblings.size(); ++i) {
            auto* over = qobject_cast<QWidget*>(siblings.at(i));
            if (!over || over->isWindow() || !over->isVisible() || over->testAttribute(Qt::WA_OpaquePaintEvent))
                continue;
            if (QRect(over->mapTo(w->window(), QPoint()), over->size()).intersects(area))
                found << over->objectName() + QLatin1Char(' ') + QLatin1String(over->metaObject()->className());
        }
    }
    return found;
}

}  // namespace

// The list and its scroll bar draw the layer under themselves: they look exactly as see-through
// ones over the layer, a scroll step repaints neither the layer under the list nor anything the
// step leaves stale (steps of a few pixels leave the scroll bar's handle where it was).
TEST_F(RowPicturesTest, AListOverItsBackdropLooksTheSameAndScrollsWithoutRepaintingTheLayer)
{
    model.setMessages(minuteApart(60, 4));
    view.reset();
    for (const auto& [theme, direction] :
         {std::pair{AppTheme::light(), Qt::LeftToRight}, std::pair{AppTheme::dark(), Qt::RightToLeft}}) {
        LayeredList seeThrough(&model, false, direction);
        LayeredList opaque(&model, true, direction);
        // The look changes while the chat is shown, as it does when the desktop's does.
        AppTheme::apply(*qApp, theme);
        drainEvents();
        ASSERT_TRUE(opaque.list->verticalScrollBar()->isVisible());
        for (int step = 0; step < 6; ++step) {
            EXPECT_EQ(opaque.layer.grab().toImage(), seeThrough.layer.grab().toImage()) << "scrolled " << step;
            PaintRecorder layerPaints;
            PaintRecorder listPaints;
            opaque.layer.installEventFilter(&layerPaints);
            opaque.list->viewport()->installEventFilter(&listPaints);
            const qreal delta = step % 3 == 2 ? 400 : 2;
            opaque.list->scrollBy(delta);
            seeThrough.list->scrollBy(delta);
            QTRY_VERIFY_WITH_TIMEOUT(listPaints.paints > 0, 10000);
            drainEvents();
            const QRect under(opaque.list->mapTo(&opaque.layer, QPoint()), opaque.list->size());
            EXPECT_FALSE(layerPaints.painted.intersects(under)) << "the layer repainted under the list, step " << step;
            EXPECT_EQ(backingStoreOf(opaque.layer), opaque.layer.grab().toImage().convertToFormat(QImage::Format_RGB32))
                << "stale pixels after step " << step;
            opaque.layer.removeEventFilter(&layerPaints);
            opaque.list->viewport()->removeEventFilter(&listPaints);
        }
    }
}

// Away from the newest end a wheel step repaints the list alone: the return button lies over the
// rows from inside the list's area, not stacked over it from outside, where it would have every
// step repaint the window's widgets from the top down. The button keeps its corner, in either
// direction and above a snack bar's room.
TEST_F(RowPicturesTest, AStepAwayFromTheNewestEndRepaintsTheListAlone)
{
    model.setMessages(minuteApart(60, 4));
    view.reset();
    struct Case {
        Qt::LayoutDirection direction;
        int inset;
    };
    for (const Case& c : {Case{Qt::LeftToRight, 0}, Case{Qt::RightToLeft, 30}}) {
        LayeredList layered(&model, true, c.direction);
        layered.list->setBottomInset(c.inset);
        layered.list->scrollBy(400);
        drainEvents();
        QWidget* viewport = layered.list->viewport();
        auto* button = layered.list->findChild<QAbstractButton*>(QStringLiteral("returnToNewest"));
        ASSERT_TRUE(button && button->isVisible());
        EXPECT_EQ(coveringFromOutside(viewport).join(QStringLiteral(", ")).toStdString(), "")
            << "direction " << c.direction;
        const int x = c.direction == Qt::RightToLeft ? 8 : viewport->width() - 1 - 8 - button->width();
        const int y = viewport->height() - 1 - 8 - c.inset - button->height();
        EXPECT_EQ(button->mapToGlobal(QPoint()) - viewport->mapToGlobal(QPoint()), QPoint(x, y))
            << "direction " << c.direction;
    }
}

// A wheel step past either end moves nothing and repaints nothing; a step that moves the rows
// repaints the list. Either way the list says it was scrolled (a step at the oldest end is what
// asks for older messages).
TEST_F(RowPicturesTest, AStepThatMovesNothingRepaintsNothing)
{
    model.setMessages(minuteApart(60, 4));
    drainEvents();
    int scrolled = 0;
    QObject::connect(view.get(), &MessageListView::scrolled, view.get(), [&scrolled] { ++scrolled; });
    constexpr qreal kFar = 1e9;  // beyond the oldest message
    const struct Case {
        const char* step;
        qreal from;
        qreal delta;
        bool moves;
    } cases[] = {
        {"newer at the newest end", 0, -60, false}, {"older at the oldest end", kFar, 60, false},
        {"older from the newest end", 0, 60, true}, {"newer from the oldest end", kFar, -60, true},
        {"newer between", 400, -7.5, true},
    };
    for (const Case& c : cases) {
        view->jumpToOffset(c.from);
        drainEvents();
        PaintRecorder paints;
        view->viewport()->installEventFilter(&paints);
        scrolled = 0;
        view->scrollBy(c.delta);
        // A marker asked for after the step: its paint takes in whatever the step asked for.
        const QRect marker(0, 0, 1, 1);
        view->viewport()->update(marker);
        QTRY_VERIFY_WITH_TIMEOUT(paints.paints > 0, 10000);
        view->viewport()->removeEventFilter(&paints);
        EXPECT_EQ(paints.painted != QRegion(marker), c.moves) << c.step;
        EXPECT_EQ(scrolled, 1) << c.step;
    }
}

// What the list's scroll bar paints from its kept pictures is exactly what the style paints for
// a plain scroll bar with the same sheet, range and state: in either theme, at pixel ratios 1
// and 2, with the handle at the top, between and at the bottom, with the pointer over it or not.
TEST_F(RowPicturesTest, TheScrollBarLooksExactlyAsTheStylePaintsAPlainOne)
{
    model.setMessages(minuteApart(60, 4));
    drainEvents();
    auto* bar = static_cast<MessageListScrollBar*>(view->verticalScrollBar());
    QScrollBar plain(Qt::Vertical, view.get());
    const auto drawn = [](QWidget& w, qreal ratio) {
        QImage image((QSizeF(w.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        QPainter painter(&image);
        w.render(&painter);
        return image;
    };
    for (const ThemeData& theme : {AppTheme::light(), AppTheme::dark()}) {
        AppTheme::apply(*qApp, theme);
        drainEvents();
        ASSERT_TRUE(bar->isVisible());
        plain.setGeometry(bar->geometry());
        plain.show();
        for (const bool hovered : {false, true}) {
            for (QScrollBar* b : {static_cast<QScrollBar*>(bar), &plain}) {
                b->setAttribute(Qt::WA_UnderMouse, hovered);
                const QPointF over(b->width() / 2.0, 4);
                QHoverEvent hover(hovered ? QEvent::HoverEnter : QEvent::HoverLeave, hovered ? over : QPointF(-1, -1),
                                  b->mapToGlobal(over), QPointF(-1, -1));
                QApplication::sendEvent(b, &hover);
            }
            for (const int value : {bar->minimum(), (bar->minimum() + bar->maximum()) / 3, bar->maximum()}) {
                // The list may measure rows and move the range as it follows the bar.
                bar->setValue(value);
                drainEvents();
                plain.setRange(bar->minimum(), bar->maximum());
                plain.setPageStep(bar->pageStep());
                plain.setValue(bar->value());
                for (const qreal ratio : {1.0, 2.0}) {
                    EXPECT_EQ(drawn(*bar, ratio), drawn(plain, ratio))
                        << (theme.isDark() ? "dark" : "light") << (hovered ? ", hovered" : "") << ", value " << value
                        << ", ratio " << ratio;
                    EXPECT_EQ(bar->paintedFromPictures(), !hovered);
                }
            }
        }
    }
}

// A handle length that comes back (a paging history's estimated length wanders) is drawn from the
// picture kept for it, and a length new to the bar from the style's handle alone; either looks
// exactly as the style paints a plain bar with that range, wherever the handle lies.
TEST_F(RowPicturesTest, AHandleLengthThatComesBackLooksAsTheStylePaintsIt)
{
    auto* bar = static_cast<MessageListScrollBar*>(view->verticalScrollBar());
    QScrollBar plain(Qt::Vertical, view.get());
    const auto drawn = [](QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        w.render(&painter);
        return image;
    };
    for (const int count : {60, 120, 60, 120, 90, 200, 35}) {
        model.setMessages(minuteApart(count, 4));
        drainEvents();
        ASSERT_TRUE(bar->isVisible());
        plain.setGeometry(bar->geometry());
        plain.show();
        for (const int share : {2, 0, 4}) {
            // In quarters of the range: the middle, the top and the bottom.
            bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * share / 4);
            drainEvents();
            plain.setRange(bar->minimum(), bar->maximum());
            plain.setPageStep(bar->pageStep());
            plain.setValue(bar->value());
            EXPECT_EQ(drawn(*bar), drawn(plain)) << count << " messages, at " << share << "/4";
            EXPECT_TRUE(bar->paintedFromPictures()) << count << " messages, at " << share << "/4";
        }
    }
}

TEST(RowHeightIndex, SumsAndFindsLikeAddingRowByRow)
{
    QRandomGenerator random(7);
    RowHeightIndex index;
    std::vector<std::optional<qreal>> heights(37);
    index.reset(37);
    for (int step = 0; step < 400; ++step) {
        const int row = int(random.bounded(37));
        heights[size_t(row)] = random.bounded(4) == 0 ? std::nullopt : std::optional<qreal>(1 + random.bounded(120));
        index.set(row, heights[size_t(row)]);
        const qreal estimate = 10 + random.bounded(60);
        qreal sum = 0;
        for (int end = 0; end <= 37; ++end) {
            ASSERT_DOUBLE_EQ(index.sumBefore(end, estimate), sum) << end;
            if (end < 37)
                sum += heights[size_t(end)].value_or(estimate);
        }
        // The row whose bottom lies beyond a distance, as a walk from row 0 finds it.
        const qreal distance = random.bounded(sum + 100);
        int row0 = 0;
        qreal before = 0;
        while (row0 + 1 < 37 && before + heights[size_t(row0)].value_or(estimate) <= distance) {
            before += heights[size_t(row0)].value_or(estimate);
            ++row0;
        }
        const RowHeightIndex::Found found = index.find(distance, estimate);
        ASSERT_EQ(found.row, row0) << distance;
        ASSERT_NEAR(found.before, before, 1e-6);
    }
}
