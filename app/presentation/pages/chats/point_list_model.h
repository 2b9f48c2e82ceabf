#pragma once

#include "domain/entities/point.h"
#include "presentation/pages/chats/chat_list_rules.h"

#include <QAbstractListModel>

#include <variant>

namespace zelmo {

// The points tab: a "My Points" header and the own points, then a "Favorite Points" header
// and the favourites.
class PointListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Header {
        QString title;
    };
    struct Entry {
        Point point;
        bool favorite = false;
    };
    using Item = std::variant<Header, Entry>;

    using QAbstractListModel::QAbstractListModel;
    void setPoints(const PointLists& lists, const QString& ownTitle, const QString& favoriteTitle);
    const Item& itemAt(int row) const { return m_items.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Item> m_items;
};

}  // namespace zelmo
