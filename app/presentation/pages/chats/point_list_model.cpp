/*
 * Flattens the own and the favourite points into one run of rows, each non-empty list led by its
 * header, and serves it to a view. Delegates read the typed row through itemAt, while data gives
 * plain display text.
 */
#include "presentation/pages/chats/point_list_model.h"

namespace zelmo {

void PointListModel::setPoints(const PointLists& lists, const QString& ownTitle, const QString& favoriteTitle)
{
    beginResetModel();
    m_items.clear();
    // An empty list adds no header either: 2 own points and no favourites give header, entry,
    // entry.
    if (!lists.own.isEmpty()) {
        m_items.push_back(Header{ownTitle});
        for (const Point& p : lists.own)
            m_items.push_back(Entry{p, false});
    }
    if (!lists.favorites.isEmpty()) {
        m_items.push_back(Header{favoriteTitle});
        for (const Point& p : lists.favorites)
            m_items.push_back(Entry{p, true});
    }
    endResetModel();
}

int PointListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PointListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size() || role != Qt::DisplayRole)
        return {};
    const Item& item = m_items.at(index.row());
    if (const auto* h = std::get_if<Header>(&item))
        return h->title;
    // An Item is a Header or an Entry, so std::get cannot throw here.
    return std::get<Entry>(item).point.name();
}

}  // namespace zelmo
