#include "presentation/pages/chat/row_picture_cache.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelmo {

struct RowPictureCache::Spare {
    struct Buffer {
        std::unique_ptr<uchar[]> data;
        qsizetype capacity = 0;
    };
    // Kept for reuse up to this many bytes; the rest is freed.
    static constexpr qsizetype kLimit = 4 << 20;
    std::vector<Buffer> buffers;
    qsizetype bytes = 0;

    // A buffer of at least `size` bytes and at most twice that, else a new one.
    Buffer take(qsizetype size)
    {
        const auto fit = std::find_if(buffers.begin(), buffers.end(), [size](const Buffer& b) {
            return b.capacity >= size && b.capacity <= 2 * size;
        });
        if (fit == buffers.end())
            return {std::make_unique_for_overwrite<uchar[]>(size_t(size)), size};
        Buffer b = std::move(*fit);
        *fit = std::move(buffers.back());
        buffers.pop_back();
        bytes -= b.capacity;
        return b;
    }
    void give(Buffer b)
    {
        // The most recently dropped stay: their pages are the likeliest to be in memory.
        while (!buffers.empty() && bytes + b.capacity > kLimit) {
            bytes -= buffers.front().capacity;
            buffers.erase(buffers.begin());
        }
        if (b.capacity > kLimit)
            return;
        bytes += b.capacity;
        buffers.push_back(std::move(b));
    }
};

namespace {
// What a picture over a reused buffer hands back when it goes.
struct RowPictureLoan {
    std::weak_ptr<void> owner;
    void* spare = nullptr;
    std::unique_ptr<uchar[]> data;
    qsizetype capacity = 0;
};
}  // namespace

QImage RowPictureCache::blank(QSize pixels, qreal pixelRatio)
{
    if (!m_spare)
        m_spare = std::make_shared<Spare>();
    const qsizetype stride = qsizetype(pixels.width()) * 4;
    const qsizetype size = stride * pixels.height();
    Spare::Buffer buffer = m_spare->take(size);
    std::memset(buffer.data.get(), 0, size_t(size));
    uchar* bits = buffer.data.get();
    auto* loan = new RowPictureLoan{m_spare, m_spare.get(), std::move(buffer.data), buffer.capacity};
    QImage picture(
        bits, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            std::unique_ptr<RowPictureLoan> back(static_cast<RowPictureLoan*>(info));
            if (const std::shared_ptr<void> alive = back->owner.lock())
                static_cast<Spare*>(back->spare)->give({std::move(back->data), back->capacity});
        },
        loan);
    picture.setDevicePixelRatio(pixelRatio);
    return picture;
}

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
