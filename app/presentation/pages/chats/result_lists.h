#pragma once

#include "presentation/pages/chats/point_list_model.h"
#include "presentation/pages/chats/search_results_model.h"

#include <QStyledItemDelegate>

#include <functional>

namespace zelmo {

// The rows of the points tab: a section header or a point tile.
class PointItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `selectedPointId` gives the id of the point open in the right pane (empty: none).
    PointItemDelegate(const PointListModel& model, std::function<QString()> selectedPointId, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const PointListModel& m_model;
    std::function<QString()> m_selectedPointId;
};

// The rows of the search results: a section header or a result tile.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SearchResultDelegate(const SearchResultsModel& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const SearchResultsModel& m_model;
};

}  // namespace zelmo
