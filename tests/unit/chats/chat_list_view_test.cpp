#include "support/event_loop.h"
#include "presentation/pages/chats/chat_list_model.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "unit/chats/held_rows.h"

#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

using namespace zelmo;

namespace {

Chat listed(qint64 id, const QString& line)
{
    Chat::Data d;
    d.id = id;
    d.name = QStringLiteral("Chat %1").arg(id);
    d.ownerId = 1;
    d.updatedAt = DateTime::local(2026, 3, 5, 12, 0);
    d.lastMessage = line;
    return Chat(std::move(d));
}

// Everything the viewport was asked to paint since it was last cleared.
class PaintedRegion : public QObject {
public:
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// What the window shows: its backing store as the last paints left it.
QImage shown(QWidget& window)
{
    return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Shows a model's rows as the chats page does, at 400x500, and waits until they are painted.
bool showRows(OpeningListView& view, ChatListModel& model)
{
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.setItemDelegate(new ChatRowDelegate(model, {}, &view));
    view.resize(400, 500);
    view.show();
    const bool exposed = QTest::qWaitForWindowExposed(&view);
    test::drainEvents();
    return exposed;
}

}  // namespace

// A chat lifted by a message moves one row: the rows between its two places shift as they are
// and only the row it lands on is painted, yet the list looks exactly as if painted anew. A line
// changing in place repaints its row alone.
TEST(ChatListView, AMovedChatPaintsOnlyTheRowItLandsOnAndTheListLooksPaintedAnew)
{
    struct Case {
        const char* name;
        int from, to, scrolledBy;
        bool landsInView;
        bool buttonOverTheList = false;
        int chats = 40;
    };
    const Case cases[] = {
        {"from below the view to the top", 30, 0, 0, true},
        {"from a shown row to the top", 3, 0, 0, true},
        {"down from the top to a shown row", 0, 4, 0, true},
        {"to the top while scrolled down", 30, 0, 100, true},
        {"between two rows below the view", 30, 20, 0, false},
        {"a shown row's line changing in place", 2, 2, 0, true},
        {"to the top under a button over the list", 30, 0, 0, true, true},
        {"to the top of a list shorter than the view", 3, 0, 0, true, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeldRows held;
        ChatListModel model(held.reader());
        QList<Chat> chats;
        for (qint64 id = 1; id <= c.chats; ++id)
            chats << listed(id, QStringLiteral("Line %1").arg(id));
        model.setOrder(held.hold(chats));
        OpeningListView view;
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setItemDelegate(new ChatRowDelegate(model, {}, &view));
        view.resize(400, 500);
        QWidget button(&view);  // stacked over the viewport, as a floating button is
        button.setAutoFillBackground(true);
        button.setPalette(QPalette(Qt::red));
        button.setGeometry(300, 400, 56, 56);
        button.setVisible(c.buttonOverTheList);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->setValue(c.scrolledBy);
        test::drainEvents();

        PaintedRegion painted;
        view.viewport()->installEventFilter(&painted);
        const ChatRow moved = model.rowAt(c.from);
        ChatListUpdate update;
        update.changes = {{ChatRow::of(listed(moved.id(), QStringLiteral("A new line"))), c.from, c.to}};
        model.applyUpdate(update);
        test::drainEvents();

        EXPECT_EQ(model.rowAt(c.to).id(), moved.id());
        const QRect landed = view.visualRect(model.index(c.to)) & view.viewport()->rect();
        if (c.buttonOverTheList) {
            // Rows down to the button move; from its top down they are painted anew.
            const int buttonTop = view.viewport()->mapFrom(&view, button.pos()).y();
            EXPECT_TRUE(painted.region.contains(landed.center()));
            EXPECT_FALSE(painted.region.intersects(QRect(0, landed.bottom() + 1, 10, buttonTop - landed.bottom() - 1)));
        } else if (c.landsInView) {
            EXPECT_LE(painted.region.boundingRect().height(), view.visualRect(model.index(c.to)).height())
                << "painted " << painted.region.boundingRect().y() << "+" << painted.region.boundingRect().height();
            EXPECT_TRUE(
                painted.region.contains(landed.isEmpty() ? view.viewport()->rect().topLeft() : landed.center()));
        } else {
            EXPECT_TRUE(painted.region.isEmpty());
        }
        const QImage picture = shown(view);
        EXPECT_EQ(picture, view.grab().toImage().convertToFormat(QImage::Format_RGB32));
        // Below a short list the view shows its own background, painted rather than left stale.
        const QPoint below = view.viewport()->mapTo(&view, QPoint(5, view.viewport()->height() - 5));
        if (c.chats * view.visualRect(model.index(0)).height() < view.viewport()->height()) {
            EXPECT_EQ(picture.pixelColor(below), view.viewport()->palette().color(view.viewport()->backgroundRole()));
        }
    }
}

// A row keeps what it shaped only while it still says the same: a changed line, name, time or
// count shows as a list made from scratch shows it.
TEST(ChatListView, AChangedRowShowsWhatAListMadeAnewShows)
{
    struct Case {
        const char* name;
        std::function<void(Chat::Data&)> change;
    };
    const Case cases[] = {
        {"a new line", [](Chat::Data& d) { d.lastMessage = QStringLiteral("A new line"); }},
        {"renamed", [](Chat::Data& d) { d.name = QStringLiteral("A longer name than before"); }},
        {"a message on another day", [](Chat::Data& d) { d.updatedAt = DateTime::local(2026, 3, 4, 9, 30); }},
        {"a message later the same day", [](Chat::Data& d) { d.updatedAt = DateTime::local(2026, 3, 5, 12, 7); }},
        {"an unread count", [](Chat::Data& d) { d.unreadCount = 12; }},
    };
    const auto chatsWith = [](const std::function<void(Chat::Data&)>& change) {
        QList<Chat> chats;
        for (qint64 id = 1; id <= 5; ++id) {
            Chat::Data d = listed(id, QStringLiteral("Line %1").arg(id)).data();
            if (id == 2 && change)
                change(d);
            chats << Chat(std::move(d));
        }
        return chats;
    };
    const auto picture = [](OpeningListView& view) {
        return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::HeldRows held;
        ChatListModel model(held.reader());
        model.setOrder(held.hold(chatsWith({})));
        OpeningListView view;
        ASSERT_TRUE(showRows(view, model));
        const QImage before = picture(view);

        ChatListUpdate update;
        update.changes = {{ChatRow::of(chatsWith(c.change).at(1)), 1, 1}};
        model.applyUpdate(update);
        test::drainEvents();

        test::HeldRows anewHeld;
        ChatListModel fresh(anewHeld.reader());
        fresh.setOrder(anewHeld.hold(chatsWith(c.change)));
        OpeningListView anew;
        ASSERT_TRUE(showRows(anew, fresh));
        const QImage changed = picture(view);
        EXPECT_NE(changed, before);
        EXPECT_EQ(changed, picture(anew));
    }
}
