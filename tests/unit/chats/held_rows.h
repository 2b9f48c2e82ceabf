#pragma once

#include "presentation/pages/chats/chat_list_model.h"

#include <QHash>

#include <memory>

namespace zelmo::test {

// A chat list's rows held in memory, answering a model's reads as the store would.
class HeldRows {
public:
    ChatListModel::RowReader reader() const
    {
        return [rows = m_rows](const QList<qint64>& ids) {
            QList<ChatRow> read;
            for (const qint64 id : ids) {
                if (const auto row = rows->constFind(id); row != rows->cend())
                    read << *row;
            }
            return read;
        };
    }
    // Holds the rows, and answers their order.
    QList<qint64> hold(const QList<ChatRow>& rows)
    {
        QList<qint64> order;
        for (const ChatRow& row : rows) {
            m_rows->insert(row.id(), row);
            order << row.id();
        }
        return order;
    }
    QList<qint64> hold(const QList<Chat>& chats)
    {
        QList<ChatRow> rows;
        for (const Chat& chat : chats)
            rows << ChatRow::of(chat);
        return hold(rows);
    }

private:
    std::shared_ptr<QHash<qint64, ChatRow>> m_rows = std::make_shared<QHash<qint64, ChatRow>>();
};

}  // namespace zelmo::test
