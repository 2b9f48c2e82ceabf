#pragma once

#include "core/theme/theme.h"
#include "presentation/pages/chats/chat_list_model.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/pages/chats/chat_list_rules.h"

#include <QDate>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace zelmo {

// Paints one chat row: flag avatar, title, draft or preview, time and unread badge. Each row's
// texts are shaped once per chat, text and width and kept, so a repaint only draws.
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
    // The row's layout for a chat at a width, its subtitle taking `subtitleLines` lines.
    Layout layoutFor(const ChatRow& chat, int width, const QFont& base, int subtitleLines = 1) const;

private:
    // A row's layout and shaped texts, and what they were made from.
    struct RowText {
        ChatRow chat;
        int width = 0;
        QFont font;
        bool rightToLeft = false;
        QDate today;         // the time label reads the time alone on the day of the message
        QString noMessages;  // the language's texts the row shows
        QString draft;
        Layout layout;                // mirrored for right-to-left rows
        QString titleText, timeText;  // what the title and time were shaped from, before eliding
        ShapedLine title, time, badge;
        ShapedSubtitle subtitle;
        UnreadBadge unread;
        quint64 used = 0;  // the delegate's use count when this row was last painted
    };
    const RowText& rowText(const ChatRow& chat, int width, const QFont& font, bool rightToLeft) const;
    // The same with the chat's time label already made (it reads the time zone's rules).
    Layout layoutFor(const ChatRow& chat, const QString& time, int width, const QFont& base, int subtitleLines) const;

    // The row fonts' heights and the widths of the time and badge labels seen, for one base font:
    // a row shaped anew measures no text its row texts do not shape.
    struct Measures {
        QFont base, title, subtitle, time, badge;
        int titleHeight = 0, lineSpacing = 0, timeHeight = 0, digitsWidth = 0;
        QHash<QString, int> timeWidths, badgeWidths;
    };
    Measures& measuresFor(const QFont& base) const;
    static int advance(QHash<QString, int>& widths, const QFont& font, const QString& text);

    const ChatListModel& m_model;
    std::function<QString()> m_selectedKey;
    mutable std::optional<Measures> m_measures;
    // The rows painted last, kept shaped; rows long out of view are dropped (their glyphs would
    // otherwise stay for every chat ever scrolled past).
    mutable QHash<qint64, RowText> m_rowTexts;
    mutable quint64 m_uses = 0;
    // Today's date, read again when the second changes: it takes the time zone's rules.
    mutable QDate m_today;
    mutable qint64 m_todayRead = -1;
    static constexpr quint64 kKeptRows = 200;
};

// A list view that opens its rows on a click or on Enter.
class OpeningListView : public QListView {
    Q_OBJECT
public:
    explicit OpeningListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

Q_SIGNALS:
    void rowOpened(const QModelIndex& index);
    void pointerInside(bool inside);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void shiftMovedRows(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
    QRect uncoveredTop(QRect rect) const;
    bool plainColumn() const;
    int rowPitch() const;
    QRect rowsRect(int first, int last) const;
    void updateGeometries() override;

    mutable int m_rowPitch = 0;  // a row's height, found when first needed after each layout
};

}  // namespace zelmo
