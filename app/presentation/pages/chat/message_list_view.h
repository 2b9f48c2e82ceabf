#pragma once

#include "core/async/scheduler.h"
#include "presentation/pages/chat/message_layout.h"
#include "presentation/pages/chat/row_height_index.h"
#include "presentation/pages/chat/row_picture_cache.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QToolButton;
class QVariantAnimation;

namespace zelmo {

class ChatBackground;
class EventMapPreviews;
class RoundButton;
class MessageListModel;

// The painted message list: newest at the bottom, rows painted from cached layouts into kept
// pictures (a frame copies them over the background), only the rows on screen measured. The position is held as an
// anchor row and its distance from the bottom, so rows arriving above or below the reader never move what is on screen;
// at the newest end new rows are followed.
class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MessageListView(MessageListModel* model, QWidget* parent = nullptr);
    ~MessageListView() override;

    void setCurrentUserId(std::optional<qint64> userId);
    // The layer the rows lie on (the list sits inside it). The list draws it under the rows itself
    // and is then opaque: a scroll step repaints the list alone, not the widgets behind it.
    void setBackdrop(ChatBackground* backdrop);
    // The frames' timers and clock (milliseconds, monotonic); tests drive both.
    void setTiming(std::shared_ptr<Scheduler> scheduler, std::function<qint64()> nowMs);

    // Distance scrolled from the newest end (0 there), and an estimate of the distance left to
    // the oldest loaded message.
    qreal offset() const;
    qreal distanceToOldest() const;
    static constexpr qreal kNewestEndSlack = 80;
    bool isAtNewestEnd() const { return offset() <= kNewestEndSlack; }

    // Positive deltas scroll towards older messages.
    void scrollBy(qreal delta);
    void jumpToOffset(qreal offset);
    void animateToNewest();
    // Puts the message's row in the middle of the list; false when it is not listed.
    bool scrollToMessage(const QString& id);
    // Scrolls in 400 ms (ease-in-out) until the message's row meets the top of the list, then
    // highlights it; false when it is not listed.
    bool animateToMessage(const QString& id);
    static constexpr int kJumpMs = 400;
    // The 1.8-second highlight of a message (in, hold, out).
    void highlightMessage(const QString& id);
    const QString& highlightedId() const { return m_highlightId; }

    // The message under a point of the viewport (row -1 when none) and what part was hit.
    struct HitResult {
        int row = -1;
        MessageLayout::Hit part = MessageLayout::Hit::none;
        QString chipEmoji;  // the reaction chip under the point
    };
    HitResult hitAt(QPoint viewportPoint);
    // The rectangle of a listed message's row in viewport coordinates (null when off screen).
    QRect rowRect(const QString& id);

    // Room kept under the newest row beside the list's own padding (a snack bar over the bottom).
    void setBottomInset(int inset);

    // Rows of messages being deleted collapse towards their top and fade out over 300 ms; a
    // message taken out of the set expands again.
    void setDeletingIds(const QSet<QString>& ids);
    // 1 for a full row, 0 for a collapsed one.
    qreal rowFactor(const QString& id) const;
    static constexpr int kCollapseMs = 300;

    // The message the keyboard acts on (Up and Down move it over the rows on screen; Enter, the
    // Menu key and Shift+F10 open its options); empty when none.
    const QString& currentId() const { return m_currentId; }

    // Whether a sending message shows its clock (after its first 500 ms as sending).
    bool isClockShown(const QString& id) const;

    MessageLayoutCache& layoutCache() { return m_cache; }
    RowPictureCache& rowPictures() { return m_pictures; }
    EventMapPreviews* mapPreviews() const { return m_previews; }

Q_SIGNALS:
    // The position changed (scrolling, rows arriving, resizing).
    void scrolled();
    void contextMenuRequested(const Message& message, QPoint globalPos);
    void senderActivated(const Message& message);
    // A reaction chip under a message was clicked.
    void reactionChipActivated(const Message& message, const QString& emoji);
    // A system message's map preview, or its point button, was clicked.
    void mapPreviewActivated(const Message& message);
    void openPointActivated(const Message& message, qint64 pointId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    const MessageLayout& layoutAt(int row);
    // The row's height as shown: less while it collapses.
    qreal heightAt(int row);
    void onCollapseFrame();
    bool sendingClockShown(const Message& m, qint64 now, qint64& nextClock);
    // Paints a row laid out as `layout` (looked up once by the caller).
    qreal paintRow(QPainter& p, int row, const MessageLayout& layout, qreal top, MessagePaintContext& ctx, qint64 now,
                   qint64& nextClock);
    // The row's kept picture, painted now when it has none in this look; null when the row is
    // too large to keep (it is then painted directly).
    const QImage* rowPicture(const Message& m, const MessageLayout& layout, const MessagePaintContext& ctx);
    void scheduleCollapseFrame();
    // The sending clock is due in `delayMs`: one repaint then.
    void scheduleClockRepaint(qint64 delayMs);
    qint64 nowMs() const { return m_nowMs(); }
    qreal estimatedHeight() const;
    // The row's height when it was laid out, else the estimate.
    qreal knownHeight(int row) const;
    // The height of the rows newer than `row`, as known or estimated.
    qreal heightBefore(int row) const;
    // Brings the height index up to the model's rows and the layout cache.
    void syncHeightIndex() const;
    qreal bottomLine() const;
    void normalize();
    // After the position changed: the anchor settled, the scroll bar and the return button follow.
    void settlePosition();
    // After the room for the rows changed: the newest end is followed, else the anchor kept.
    void refit();
    void positionChanged();
    void syncScrollBar();
    void buildReturnButton();
    void followModel();
    void placeReturnButton();
    void onRowsAboutToBeInserted(int first, int last);
    void onRowsInserted(int first, int last);
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsChanged();
    // The keyboard's current message: moved by `step` rows (positive: older), or, when it is
    // not on screen, the newest row on screen; scrolled fully into view.
    void moveCurrent(int step);
    // Asks for the current message's options; false when there is none to ask for.
    bool requestCurrentOptions();
    void paintCurrentRing(QPainter& p);

    MessageListModel* m_model;
    MessageLayoutCache m_cache;
    std::optional<qint64> m_userId;
    QString m_userIdText;

    int m_anchorRow = 0;
    QString m_anchorId;
    qreal m_gap = 0;  // the anchor row's bottom below the bottom line (negative: above)
    bool m_followNewest = true;
    int m_bottomInset = 0;

    // The rows' known heights as running sums; rebuilt after the rows or the cache change.
    mutable RowHeightIndex m_heights;
    mutable bool m_heightsStale = true;
    mutable quint64 m_heightsGeneration = 0;
    RowPictureCache m_pictures;
    AvatarPictures m_avatars;
    quint64 m_look = 0;      // changes with the palette, style, fonts, language and direction
    qreal m_paintRatio = 1;  // device pixels per pixel of the paint under way

    // Measured heights for the estimates of rows not on screen.
    qreal m_heightSum = 0;
    int m_heightCount = 0;
    int m_lastPaintedOldest = -1;
    qreal m_lastPaintedOldestTop = 0;

    QString m_currentId;
    QString m_highlightId;
    qreal m_highlight = 0;
    QVariantAnimation* m_highlightAnimation = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    QVariantAnimation* m_jumpAnimation = nullptr;
    QString m_jumpTarget;

    QHash<QString, qint64> m_sendingSince;  // ms of the monotonic clock
    QElapsedTimer m_clock;
    std::function<qint64()> m_nowMs;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_clockRepaint;
    qint64 m_clockRepaintAt = -1;

    RoundButton* m_returnButton = nullptr;
    bool m_syncingBar = false;
    EventMapPreviews* m_previews = nullptr;
    QPointer<ChatBackground> m_backdrop;

    struct Collapse {
        qreal from = 1;
        qreal to = 1;
        qint64 start = 0;  // ms of the monotonic clock
    };
    QHash<QString, Collapse> m_collapse;
    QSet<QString> m_deleting;
    std::unique_ptr<Scheduler::Handle> m_collapseFrame;
    QString m_openPointLabel;
};

}  // namespace zelmo
