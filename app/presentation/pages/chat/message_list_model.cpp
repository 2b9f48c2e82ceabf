#include "presentation/pages/chat/message_list_model.h"

#include <QSet>

namespace zelmo {

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const Message& m = m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return m.content();
    case idRole: return m.id();
    default: return {};
    }
}

void MessageListModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_messages.size());
    for (int i = 0; i < m_messages.size(); ++i)
        m_rows.insert(m_messages.at(i).id(), i);
}

void MessageListModel::setMessages(const QList<Message>& next)
{
    QSet<QString> nextIds;
    nextIds.reserve(next.size());
    for (const Message& m : next)
        nextIds.insert(m.id());
    removeRowsMissingFrom(nextIds);

    // Walk the new order: matching rows update in place, new ones are inserted in blocks and a
    // row found further down is moved up.
    for (int i = 0; i < next.size(); ++i) {
        const Message& wanted = next.at(i);
        if (i < m_messages.size() && m_messages.at(i).id() == wanted.id()) {
            updateRow(i, wanted);
            continue;
        }
        const int existing = rowOf(wanted.id());
        if (existing < 0) {
            i = insertNewBlock(next, i);
            continue;
        }
        beginMoveRows({}, existing, existing, {}, i);
        m_messages.move(existing, i);
        reindex();
        endMoveRows();
        updateRow(i, wanted);
    }
}

// Rows that are gone, removed in contiguous blocks from the end.
void MessageListModel::removeRowsMissingFrom(const QSet<QString>& nextIds)
{
    for (int row = int(m_messages.size()) - 1; row >= 0;) {
        if (nextIds.contains(m_messages.at(row).id())) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !nextIds.contains(m_messages.at(first - 1).id()))
            --first;
        beginRemoveRows({}, first, row);
        m_messages.remove(first, row - first + 1);
        reindex();  // views look rows up by id from the signal on
        endRemoveRows();
        row = first - 1;
    }
}

int MessageListModel::insertNewBlock(const QList<Message>& next, int first)
{
    int last = first;
    while (last + 1 < next.size() && rowOf(next.at(last + 1).id()) < 0)
        ++last;
    beginInsertRows({}, first, last);
    for (int k = first; k <= last; ++k)
        m_messages.insert(k, next.at(k));
    reindex();
    endInsertRows();
    return last;
}

void MessageListModel::updateRow(int row, const Message& wanted)
{
    const bool changed = !(m_messages.at(row) == wanted);
    m_messages[row] = wanted;  // an equal message still shares the newer data
    if (changed) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
    }
}

}  // namespace zelmo
