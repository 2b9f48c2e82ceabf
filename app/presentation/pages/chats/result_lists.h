#pragma once

#include "domain/entities/point.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/universal_search.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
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

// The search results: sections of chats, users and points from the server, then the local
// message matches; an empty section draws nothing.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Header {
        QString title;
    };
    using Item = std::variant<Header, ChatHit, UserHit, PointHit, MessageHit>;

    struct Titles {
        QString chats, users, points, messages;
    };

    using QAbstractListModel::QAbstractListModel;
    void setResults(const std::optional<SearchResultDto>& result, const QList<MessageHit>& messages,
                    const Titles& titles);
    const Item& itemAt(int row) const { return m_items.at(row); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<Item> m_items;
};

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
