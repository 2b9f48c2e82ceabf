#pragma once

#include "domain/entities/chat.h"

#include <QAbstractListModel>
#include <QList>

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
    void removeLeftRows(const QList<Chat>& chats, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void placeWindowRows(const QList<Chat>& chats, qsizetype lo, qsizetype newEnd, qsizetype tail);
    void refreshChangedRows(const QList<Chat>& chats);

    QList<Chat> m_chats;
    bool m_held = false;
    std::optional<QList<Chat>> m_heldOrder;  // the newest list in the store's order, while held
};

}  // namespace zelmo
