/*
 * Keeps row heights in a pair of Fenwick trees, one for sums and one for counts of known heights,
 * so updates, offsets and look-ups by distance take logarithmic steps. Rows of unknown height are
 * charged at the caller's estimate, which is never stored and so may change between calls.
 */
#include "presentation/pages/chat/row_height_index.h"

#include <algorithm>
#include <bit>

namespace zelmo {

void RowHeightIndex::reset(int rows)
{
    const size_t n = size_t(std::max(0, rows));
    // The trees count from 1, hence the extra slot; -1 marks an unknown height.
    m_sums.assign(n + 1, 0);
    m_counts.assign(n + 1, 0);
    m_heights.assign(n, -1);
}

void RowHeightIndex::add(int row, qreal height, int count)
{
    // Adds the lowest set bit each time: with 8 rows, row 2 updates slots 3, 4 and 8.
    for (size_t i = size_t(row) + 1; i < m_sums.size(); i += i & (~i + 1)) {
        m_sums[i] += height;
        m_counts[i] += count;
    }
}

void RowHeightIndex::set(int row, std::optional<qreal> height)
{
    if (row < 0 || row >= size())
        return;
    const qreal old = m_heights[size_t(row)];
    const qreal now = height ? *height : -1;
    if (old == now)
        return;
    if (old >= 0)
        add(row, -old, -1);
    if (now >= 0)
        add(row, now, 1);
    m_heights[size_t(row)] = now;
}

std::optional<qreal> RowHeightIndex::at(int row) const
{
    if (row < 0 || row >= size() || m_heights[size_t(row)] < 0)
        return std::nullopt;
    return m_heights[size_t(row)];
}

qreal RowHeightIndex::sumBefore(int end, qreal estimate) const
{
    end = std::clamp(end, 0, size());
    qreal sum = 0;
    int count = 0;
    // Removes the lowest set bit each time: end 7 reads slots 7, 6 and 4.
    for (size_t i = size_t(end); i > 0; i -= i & (~i + 1)) {
        sum += m_sums[i];
        count += m_counts[i];
    }
    return sum + (end - count) * estimate;
}

RowHeightIndex::Found RowHeightIndex::find(qreal distance, qreal estimate) const
{
    const size_t n = m_heights.size();
    if (n == 0)
        return {};
    // Descends the tree: the longest run of rows from row 0 whose height stays within the distance.
    size_t pos = 0;
    qreal before = 0;
    for (size_t step = std::bit_floor(n); step > 0; step >>= 1) {
        const size_t next = pos + step;
        if (next > n)
            continue;
        const qreal span = m_sums[next] + qreal(step - size_t(m_counts[next])) * estimate;
        // Equality moves on, so with heights 10 and 20 a distance of 10 finds row 1, starting at
        // 10.
        if (before + span <= distance) {
            pos = next;
            before += span;
        }
    }
    if (pos >= n) {
        // Past the last row: the last row, with the rows before it.
        const int last = int(n) - 1;
        return {last, sumBefore(last, estimate)};
    }
    return {int(pos), before};
}

}  // namespace zelmo
