#pragma once

#include "core/theme/theme.h"
#include "presentation/pages/chats/chat_list_model.h"

#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace zelmo {

// Paints one chat row: flag avatar, title, draft or preview, time and unread badge. Row
// heights are cached per chat and width.
class ChatRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `selectedKey` gives the navigation key of the chat open in the right pane (empty: none).
    ChatRowDelegate(const ChatListModel& model, std::function<QString()> selectedKey, QObject* parent = nullptr);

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
