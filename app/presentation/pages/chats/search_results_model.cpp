/*
 * Flattens the search results into one run of rows, a titled section for each kind that has hits,
 * and serves it to a view. A row is a variant that keeps the whole hit, so a delegate can paint
 * its details, while data gives just the title line. searchResultTitle picks that line for both
 * the model and the tiles.
 */
#include "presentation/pages/chats/search_results_model.h"

#include "core/utils/text_direction.h"

namespace zelmo {

void SearchResultsModel::setResults(const std::optional<SearchResultDto>& result, const QList<MessageHit>& messages,
                                    const Titles& titles)
{
    beginResetModel();
    m_items.clear();
    if (result) {
        if (!result->chats.isEmpty()) {
            m_items.push_back(Header{titles.chats});
            for (const ChatHit& h : result->chats)
                m_items.push_back(h);
        }
        if (!result->users.isEmpty()) {
            m_items.push_back(Header{titles.users});
            for (const UserHit& h : result->users)
                m_items.push_back(h);
        }
        if (!result->points.isEmpty()) {
            m_items.push_back(Header{titles.points});
            for (const PointHit& h : result->points)
                m_items.push_back(h);
        }
    }
    // Stands outside the check on result, so message hits show without a server answer. 2 chats
    // and 1 message give 5 rows: header, chat, chat, header, message.
    if (!messages.isEmpty()) {
        m_items.push_back(Header{titles.messages});
        for (const MessageHit& h : messages)
            m_items.push_back(h);
    }
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size() || role != Qt::DisplayRole)
        return {};
    return searchResultTitle(m_items.at(index.row()));
}

QString searchResultTitle(const SearchResultsModel::Item& item)
{
    if (const auto* h = std::get_if<SearchResultsModel::Header>(&item))
        return h->title;
    if (const auto* h = std::get_if<ChatHit>(&item))
        return h->name;
    if (const auto* h = std::get_if<UserHit>(&item))
        return usernameHandle(h->username);
    if (const auto* h = std::get_if<PointHit>(&item))
        return h->name;
    // The other four alternatives are ruled out above; a new kind in Item needs its own branch
    // before this, or std::get throws.
    return std::get<MessageHit>(item).chatName;
}

}  // namespace zelmo
