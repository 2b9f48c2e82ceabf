/*
 * Backs the points list view, swapping in a whole new list at once and answering for each row with
 * the point's name or id.
 */
#include "presentation/pages/points/points_list_model.h"

namespace zelmo {

void PointsListModel::setPoints(QList<Point> points)
{
    // The list must change between these two calls, so that views drop indexes into the old rows.
    beginResetModel();
    m_points = std::move(points);
    endResetModel();
}

int PointsListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_points.size());
}

QVariant PointsListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_points.size())
        return {};
    const Point& p = m_points.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return p.name();
    if (role == Qt::UserRole)
        return QVariant::fromValue(p.id());
    return {};
}

}  // namespace zelmo
