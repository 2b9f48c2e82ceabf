#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <memory>
#include <vector>

class QColor;

namespace zelmo {

struct MessageFonts;

// The painted pictures of message rows, so a frame of a scroll copies images instead of
// painting bubbles and shaping text again. A picture is kept for one look of its row: the
// layout it was painted from (which changes with the message, its width, fonts and language),
// the colours, the pixel ratio and what else the row shows. Memory is bounded: pictures not
// used for longest go first once the budget is passed.
class RowPictureCache {
public:
    struct Look {
        quint64 layout = 0;  // the layout's serial
        quint64 theme = 0;   // the look's generation and colours
        qreal pixelRatio = 1;
        bool clock = false;  // a sending message's clock
        qint64 map = 0;      // the map preview's image, 0 without one
        bool operator==(const Look&) const = default;
    };

    // The picture of the message's row in this look, null when there is none.
    const QImage* find(const QString& id, const Look& look);
    // Whether a picture of this many bytes is kept: none alone takes more than a quarter of the budget.
    bool accepts(qint64 bytes) const { return bytes <= m_budget / 4; }
    // A transparent picture of `pixels` to paint a row into. Its memory comes from pictures
    // dropped before when one is large enough: fresh memory costs a page fault per page touched,
    // and a scroll into older messages paints dozens of rows a second.
    QImage blank(QSize pixels, qreal pixelRatio);
    // Keeps a picture in place of the row's last one and answers it.
    const QImage* keep(const QString& id, const Look& look, QImage picture);
    // Drops the pictures used longest ago until the rest fits the budget.
    void trim();
    void clear();
    void setBudget(qint64 bytes) { m_budget = bytes; }
    qint64 budget() const { return m_budget; }
    qint64 bytes() const { return m_bytes; }
    int size() const { return int(m_entries.size()); }
    // Pictures painted so far (tests check that an unchanged row is not painted again).
    quint64 paints() const { return m_paints; }

private:
    struct Entry {
        Look look;
        QImage picture;
        std::list<QString>::iterator place;  // in m_byUse
    };
    struct Spare;
    // Buffers of dropped pictures; shared with the pictures that return them when they go.
    std::shared_ptr<Spare> m_spare;
    QHash<QString, Entry> m_entries;
    // The kept rows' ids, used longest ago first: a scroll into older messages passes the budget
    // on every frame, and the oldest then go without sorting them all.
    std::list<QString> m_byUse;
    qint64 m_bytes = 0;
    qint64 m_budget = 16 << 20;
    quint64 m_paints = 0;
};

// The avatars of rows painted into kept pictures, each drawn once per colour, emoji and pixel
// ratio: a sender's avatar comes back row after row, and its circle costs about as much to draw
// as a row's text. A kept avatar stands in only where the row's picture is still blank under it
// and it falls on whole pixels, so it leaves exactly the pixels drawing it there would.
class AvatarPictures {
public:
    // The avatar painted at the origin of a picture of `ratio` pixels a point; the painter's hints
    // are those of the paint it is copied into. It is drawn by message_layout.cpp, as rows draw it.
    const QImage& picture(const QColor& color, const QString& emoji, const MessageFonts& fonts, qreal ratio,
                          int renderHints);
    void clear() { m_pictures.clear(); }
    int size() const { return int(m_pictures.size()); }

private:
    QHash<QString, QImage> m_pictures;
};

}  // namespace zelmo
