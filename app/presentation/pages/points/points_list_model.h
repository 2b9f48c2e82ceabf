/*
 * Declares the list model that gives views a name and id per row, and gives painting code the
 * whole points.
 */
#pragma once

#include "domain/entities/point.h"

#include <QAbstractListModel>

namespace zelmo {

// The chat's points as list rows.
class PointsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setPoints(QList<Point> points);
    // References into this list end with the next setPoints.
    const QList<Point>& points() const { return m_points; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Point> m_points;
};

}  // namespace zelmo
