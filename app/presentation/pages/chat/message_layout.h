#pragma once

#include "domain/entities/message.h"
#include "domain/entities/system_event_data.h"
#include "presentation/pages/chat/message_rules.h"

#include <QDate>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QSet>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

namespace zelmo {

struct ColorScheme;
class AvatarPictures;

// The list's inner padding and the row geometry of the message list.
namespace MessageListMetrics {
inline constexpr int padLeft = 8, padTop = 8, padRight = 52, padBottom = 8;
inline constexpr int rowPadH = 8;
inline constexpr int avatarSize = 36;
inline constexpr int avatarGap = 8;
inline constexpr qreal maxBubbleShare = 0.65;  // of the window's width
inline constexpr int bubbleInsetLeft = 20, bubbleInsetTop = 8, bubbleInsetRight = 12, bubbleInsetBottom = 8;
inline constexpr int tailWidth = 8;
inline constexpr int chipHeight = 24;
// A system message's map preview.
inline constexpr int mapPreviewWidth = 220, mapPreviewHeight = 150;
inline constexpr qreal mapPreviewRadius = 12;
}  // namespace MessageListMetrics

// What one row looks like, computed once per message, run position and width and reused for
// painting and hit-testing. Rectangles are in row coordinates (the row's top-left is 0,0),
// already mirrored for right-to-left layouts.
struct MessageLayout {
    int height = 0;
    quint64 serial = 0;  // unique per computation within its cache: what a row's picture was painted from
    bool system = false;
    bool own = false;
    bool rightToLeft = false;
    RunFlags run;

    QRectF avatar;  // empty without an avatar (inside a run)
    QString avatarEmoji;
    QRectF bubble;  // includes the tail's 8 pixels
    bool hasTail = false;

    QRectF label;
    QString labelText;
    bool labelIsLink = false;  // the sender has a username: the label opens the profile

    QRectF quote;
    QRectF quoteAuthor;
    QString quoteAuthorText;
    QRectF quoteText;
    QStringList quoteLines;  // at most two, the second elided

    QRectF text;
    std::shared_ptr<QTextLayout> textLayout;

    QRectF pin;  // empty unless pinned
    QRectF time;
    QString timeText;
    QRectF status;  // own messages: room for the send status mark

    // A reaction chip: the emoji and, beside it in reading order, the count.
    struct Chip {
        QRectF rect;
        QString text;
        QString emoji;
        bool mine = false;
        QRectF emojiRect;
        QRectF countRect;  // empty without a count
    };
    QList<Chip> chips;

    // System messages: a centred box with the text, under it the event's map preview and the
    // button that opens the event's point.
    QRectF systemBox;
    std::optional<SystemEventData> event;
    QRectF mapPreview;
    QRectF openPoint;
    QString openPointText;

    // Hit areas: what a click at a row point means.
    enum class Hit { none, avatar, label, bubble, chip, mapPreview, openPoint };
    Hit hitTest(QPointF point) const;
};

// Fonts of the message list, derived from the list's base font; `emoji` (avatars) and
// `reaction` (chips) draw from the colour emoji font.
struct MessageFonts {
    QFont body, label, small, smallBold, systemText, emoji, reaction;
    static MessageFonts from(const QFont& base);
};

// What the layout of a row depends on besides the message.
struct MessageLayoutInput {
    Message message;
    RunFlags run;
    bool own = false;
    QString currentUserId;  // own reaction chips
    int width = 0;          // the list's width
    int windowWidth = 0;    // the window's width (bounds the bubble)
    bool rightToLeft = false;
    QString openPointLabel;  // the system message's point button
};

MessageLayout layoutMessage(const MessageLayoutInput& input, const MessageFonts& fonts, const TimeWords& words,
                            const DateTime& now);

// Layouts cached per message id; an entry is reused while the message (its data), its run
// position, ownership and the widths are unchanged, and within the same day (time labels).
class MessageLayoutCache {
public:
    const MessageLayout& layoutFor(const MessageLayoutInput& input);
    void setFonts(const MessageFonts& fonts);
    const MessageFonts& fonts() const { return m_fonts; }
    void setTimeWords(TimeWords words);
    void clear();
    // Layouts computed so far (tests and benchmarks check that unchanged rows are not redone).
    quint64 computations() const { return m_computations; }
    int size() const { return int(m_entries.size()); }
    // Changes whenever entries are dropped (so heights read from the cache before are stale).
    quint64 generation() const { return m_generation; }
    // The height last laid out for a message (at whatever width), for estimates.
    std::optional<int> cachedHeight(const QString& id) const
    {
        const auto it = m_entries.constFind(id);
        return it == m_entries.cend() ? std::nullopt : std::optional<int>(it->layout.height);
    }
    // Drops the entries of messages no longer listed.
    void retainOnly(const QSet<QString>& ids);

private:
    struct Entry {
        Message message;
        RunFlags run;
        bool own = false;
        int width = 0;
        int windowWidth = 0;
        bool rightToLeft = false;
        QString openPointLabel;
        MessageLayout layout;
    };
    QHash<QString, Entry> m_entries;
    MessageFonts m_fonts;
    TimeWords m_words;
    QDate m_day;
    qint64 m_dayStartMs = 0;  // today's bounds, milliseconds since the epoch
    qint64 m_dayEndMs = 0;
    quint64 m_computations = 0;
    quint64 m_generation = 0;
    void dropAll();
};

// What painting a row needs besides its layout.
struct MessagePaintContext {
    const ColorScheme* scheme = nullptr;
    qreal highlight = 0;     // 0..1: the highlighted message's fill
    bool showClock = false;  // a sending message past its first 500 ms
    qreal rowWidth = 0;
    const MessageFonts* fonts = nullptr;
    const QImage* mapPreview = nullptr;  // the system message's map, when ready
    bool dark = false;
    // Set where the row is painted into a blank picture of its own: avatars are copied from here.
    AvatarPictures* avatars = nullptr;
};

// The highlighted message's fill across the row, under its content.
void paintRowHighlight(QPainter& painter, const ColorScheme& scheme, qreal highlight, qreal width, qreal height);

// Paints one row with its top-left corner at the painter's origin.
void paintMessageRow(QPainter& painter, const Message& message, const MessageLayout& layout,
                     const MessagePaintContext& context);

// The bubble's outline: a rounded rectangle right of the 8-pixel tail zone, or with the tail
// pointing left at the bottom.
QPainterPath bubblePath(const QRectF& bubble, bool hasTail, bool rightToLeft);

}  // namespace zelmo
