#pragma once

#include "presentation/pages/chats/universal_search.h"

#include <QAbstractListModel>

#include <optional>
#include <variant>

namespace zelmo {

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

// The first line of a result's row (a header's title for a header).
QString searchResultTitle(const SearchResultsModel::Item& item);

}  // namespace zelmo
