#pragma once

#include "core/theme/theme.h"
#include "domain/entities/chat.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace zelmo {

// The chats in the store's order. A new list is applied as row removals, moves, inserts and
// changes, never a reset, so the view keeps its place and repaints only what changed.
//
// While the order is held (the pointer is over the list) the same chats in a new order keep
// their rows, so a row never moves away under a click; releasing the hold applies the order.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setChats(QList<Chat> chats);
    const QList<Chat>& chats() const { return m_chats; }
    const Chat& chatAt(int row) const { return m_chats.at(row); }
    void setOrderHeld(bool held);
    bool isOrderHeld() const { return m_held; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void applyList(QList<Chat> list);

    QList<Chat> m_chats;
    bool m_held = false;
    std::optional<QList<Chat>> m_heldOrder;  // the newest list in the store's order, while held
};

// Paints one chat row: flag avatar, title, draft or preview, time and unread badge. Row
// heights are cached per chat and width.
class ChatItemWidget : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `selectedKey` gives the navigation key of the chat open in the right pane (empty: none).
    ChatItemWidget(const ChatListModel& model, std::function<QString()> selectedKey, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    struct Layout {
        QRectF avatar, title, subtitle, time, badge;
        int height = 0;
        int subtitleLines = 1;
    };
    // All rows are this high (room for the title and two subtitle lines).
    static int rowHeight(const QFont& base);
    // The row's layout for a chat at a width (the subtitle takes one or two lines).
    Layout layoutFor(const Chat& chat, int width, const QFont& base) const;

private:
    const ChatListModel& m_model;
    std::function<QString()> m_selectedKey;
    mutable QHash<QString, int> m_lineCache;  // subtitle text + width → lines
};

// A list view that opens its rows on a click or on Enter.
class OpeningListView : public QListView {
    Q_OBJECT
public:
    explicit OpeningListView(QWidget* parent = nullptr);

Q_SIGNALS:
    void rowOpened(const QModelIndex& index);
    void pointerInside(bool inside);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace zelmo
