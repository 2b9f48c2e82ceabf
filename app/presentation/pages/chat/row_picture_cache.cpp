#include "presentation/pages/chat/row_picture_cache.h"

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace zelmo {

namespace {
// Memory for row pictures straight from the system, with its pages present at once: a scroll
// into older messages paints dozens of fresh pictures a second, and touching new pages one by
// one (a fault each) costs more than painting them. Such memory comes zeroed.
struct RowPictureMemory {
    uchar* data = nullptr;
    qsizetype capacity = 0;
    bool zeroed = false;
    bool mapped = false;

    static RowPictureMemory allocate(qsizetype size)
    {
#if defined(Q_OS_UNIX) && defined(MAP_POPULATE)
        void* p =
            mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (p != MAP_FAILED)
            return {static_cast<uchar*>(p), size, true, true};
#endif
        return {new uchar[size_t(size)], size, false, false};
    }
    static void release(const RowPictureMemory& m)
    {
        if (!m.data)
            return;
#if defined(Q_OS_UNIX) && defined(MAP_POPULATE)
        if (m.mapped) {
            munmap(m.data, size_t(m.capacity));
            return;
        }
#endif
        delete[] m.data;
    }
};

// Owns one buffer until it is handed on.
class RowPictureBuffer {
public:
    RowPictureBuffer() = default;
    explicit RowPictureBuffer(RowPictureMemory m) : m_memory(m) {}
    RowPictureBuffer(RowPictureBuffer&& o) noexcept : m_memory(std::exchange(o.m_memory, {})) {}
    RowPictureBuffer& operator=(RowPictureBuffer&& o) noexcept
    {
        if (this != &o) {
            RowPictureMemory::release(m_memory);
            m_memory = std::exchange(o.m_memory, {});
        }
        return *this;
    }
    ~RowPictureBuffer() { RowPictureMemory::release(m_memory); }
    uchar* data() const { return m_memory.data; }
    qsizetype capacity() const { return m_memory.capacity; }
    // Zeroed memory stays so until it is first handed out.
    bool takeZeroed() { return std::exchange(m_memory.zeroed, false); }

private:
    RowPictureMemory m_memory;
};
}  // namespace

struct RowPictureCache::Spare {
    // Kept for reuse up to this many bytes; the rest is freed.
    static constexpr qsizetype kLimit = 4 << 20;
    std::vector<RowPictureBuffer> buffers;
    qsizetype bytes = 0;

    // A buffer of at least `size` bytes and at most twice that, else a new one.
    RowPictureBuffer take(qsizetype size)
    {
        const auto fit = std::find_if(buffers.begin(), buffers.end(), [size](const RowPictureBuffer& b) {
            return b.capacity() >= size && b.capacity() <= 2 * size;
        });
        if (fit == buffers.end())
            return RowPictureBuffer(RowPictureMemory::allocate(size));
        RowPictureBuffer b = std::move(*fit);
        *fit = std::move(buffers.back());
        buffers.pop_back();
        bytes -= b.capacity();
        return b;
    }
    void give(RowPictureBuffer b)
    {
        // The most recently dropped stay: their pages are the likeliest to be in memory.
        while (!buffers.empty() && bytes + b.capacity() > kLimit) {
            bytes -= buffers.front().capacity();
            buffers.erase(buffers.begin());
        }
        if (b.capacity() > kLimit)
            return;
        bytes += b.capacity();
        buffers.push_back(std::move(b));
    }
};

namespace {
// What a picture over a reused buffer hands back when it goes.
struct RowPictureLoan {
    std::weak_ptr<void> owner;
    void* spare = nullptr;
    RowPictureBuffer buffer;
};
}  // namespace

QImage RowPictureCache::blank(QSize pixels, qreal pixelRatio)
{
    if (!m_spare)
        m_spare = std::make_shared<Spare>();
    const qsizetype stride = qsizetype(pixels.width()) * 4;
    const qsizetype size = stride * pixels.height();
    RowPictureBuffer buffer = m_spare->take(size);
    if (!buffer.takeZeroed())
        std::memset(buffer.data(), 0, size_t(size));
    uchar* bits = buffer.data();
    auto* loan = new RowPictureLoan{m_spare, m_spare.get(), std::move(buffer)};
    QImage picture(
        bits, pixels.width(), pixels.height(), stride, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            std::unique_ptr<RowPictureLoan> back(static_cast<RowPictureLoan*>(info));
            if (const std::shared_ptr<void> alive = back->owner.lock())
                static_cast<Spare*>(back->spare)->give(std::move(back->buffer));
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
    m_byUse.splice(m_byUse.end(), m_byUse, it->place);
    return &it->picture;
}

const QImage* RowPictureCache::keep(const QString& id, const Look& look, QImage picture)
{
    ++m_paints;
    auto it = m_entries.find(id);
    if (it == m_entries.end()) {
        it = m_entries.insert(id, {look, QImage(), m_byUse.insert(m_byUse.end(), id)});
    } else {
        m_bytes -= it->picture.sizeInBytes();
        it->look = look;
        m_byUse.splice(m_byUse.end(), m_byUse, it->place);
    }
    m_bytes += picture.sizeInBytes();
    it->picture = std::move(picture);
    return &it->picture;
}

void RowPictureCache::trim()
{
    while (m_bytes > m_budget && !m_byUse.empty()) {
        const auto it = m_entries.find(m_byUse.front());
        m_bytes -= it->picture.sizeInBytes();
        m_entries.erase(it);
        m_byUse.pop_front();
    }
}

void RowPictureCache::clear()
{
    m_entries.clear();
    m_byUse.clear();
    m_bytes = 0;
}

}  // namespace zelmo
