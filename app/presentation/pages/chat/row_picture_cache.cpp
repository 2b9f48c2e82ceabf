#include "presentation/pages/chat/row_picture_cache.h"

#include <algorithm>
#include <vector>

namespace zelmo {

const QImage* RowPictureCache::find(const QString& id, const Look& look)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end() || !(it->look == look))
        return nullptr;
    it->used = ++m_clock;
    return &it->picture;
}

const QImage* RowPictureCache::keep(const QString& id, const Look& look, QImage picture)
{
    ++m_paints;
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
        m_bytes -= it->picture.sizeInBytes();
    m_bytes += picture.sizeInBytes();
    const auto kept = m_entries.insert(id, {look, std::move(picture), ++m_clock});
    return &kept->picture;
}

void RowPictureCache::trim()
{
    if (m_bytes <= m_budget)
        return;
    std::vector<std::pair<quint64, QString>> byUse;
    byUse.reserve(size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        byUse.emplace_back(it->used, it.key());
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [used, id] : byUse) {
        if (m_bytes <= m_budget)
            break;
        const auto it = m_entries.find(id);
        m_bytes -= it->picture.sizeInBytes();
        m_entries.erase(it);
    }
}

void RowPictureCache::clear()
{
    m_entries.clear();
    m_bytes = 0;
}

}  // namespace zelmo
