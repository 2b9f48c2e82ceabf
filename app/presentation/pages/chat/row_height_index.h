#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace zelmo {

// Running sums of the message list's row heights, so a position is found in logarithmic time
// and not by adding every row below it on each scroll step. A row's height is the one measured
// when it was laid out, or, while it has none, the list's current estimate (which may change at
// any time without touching the index).
class RowHeightIndex {
public:
    // Forgets everything: `rows` rows, none measured.
    void reset(int rows);
    int size() const { return int(m_heights.size()); }
    void set(int row, std::optional<qreal> height);
    std::optional<qreal> at(int row) const;
    // The height of rows [0, end).
    qreal sumBefore(int end, qreal estimate) const;
    // The first row whose bottom edge, counted from row 0, lies beyond `distance`, and the height
    // of the rows before it; the last row when the distance reaches past all of them.
    struct Found {
        int row = 0;
        qreal before = 0;
    };
    Found find(qreal distance, qreal estimate) const;

private:
    // Fenwick trees of the measured heights and of how many rows are measured.
    std::vector<qreal> m_sums;
    std::vector<int> m_counts;
    std::vector<qreal> m_heights;  // < 0: not measured
    void add(int row, qreal height, int count);
};

}  // namespace zelmo
