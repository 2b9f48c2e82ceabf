#pragma once

#include "domain/entities/chat_member.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace zelmo {

// The chat's members in the server's order.
class RoleListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(members.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    void reset(QList<ChatMember> list)
    {
        beginResetModel();
        members = std::move(list);
        endResetModel();
    }
    QList<ChatMember> members;
};

// A member's row: the avatar letter and role in the role's colour, and a chevron for all but
// the owner.
class RoleRowDelegate : public QStyledItemDelegate {
public:
    RoleRowDelegate(RoleListModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    RoleListModel* m_model;
};

}  // namespace zelmo
