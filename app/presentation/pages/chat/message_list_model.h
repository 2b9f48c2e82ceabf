#pragma once

#include "domain/entities/message.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace zelmo {

// The loaded messages keyed by id, newest first (row 0 is the newest, drawn at the bottom).
// A new list changes the rows with inserts, removals, moves and dataChanged, never a reset, so
// the view keeps its place and its cached layouts.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { idRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    void setMessages(const QList<Message>& newestFirst);
    const QList<Message>& messages() const { return m_messages; }
    const Message& messageAt(int row) const { return m_messages.at(row); }
    // -1 when the id is not listed.
    int rowOf(const QString& id) const { return m_rows.value(id, -1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void reindex();
    void removeRowsMissingFrom(const QSet<QString>& nextIds);
    // Inserts the run of unlisted messages starting at `first` of the new list; returns its
    // last index.
    int insertNewBlock(const QList<Message>& next, int first);
    // Takes the new copy of the message at `row`, and reports a change when it differs.
    void updateRow(int row, const Message& wanted);

    QList<Message> m_messages;
    QHash<QString, int> m_rows;
};

}  // namespace zelmo
