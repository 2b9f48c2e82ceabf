/*
 * Keeps the reading position of a chat whose row 0 is the newest message and lies at the bottom.
 * The position is an anchor row plus a gap, the distance of that row's bottom below the bottom
 * line, so rows of unknown height further away cannot shift what is on screen. Wheel steps, scroll
 * bar moves, jumps and model changes alter that pair; normalize() then brings it back into range,
 * and the scroll bar is set from the result. Rows are measured only when needed, and the average
 * of the measurements stands in for the others. The same clock and scheduler drive the collapse of
 * deleted rows and the delayed repaint for the sending clock.
 */
#include "presentation/pages/chat/message_list_view.h"

#include "core/theme/app_theme.h"

#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/animation_curves.h"
#include "presentation/pages/chat/chat_background.h"
#include "presentation/pages/chat/event_map_preview.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_scroll_bar.h"
#include "presentation/widgets/round_button.h"
#include "presentation/pages/chats/chat_list_view.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelmo {

namespace M = MessageListMetrics;

namespace {
// One frame of the collapse animation.
constexpr std::chrono::milliseconds kFrame{16};
}  // namespace

MessageListView::MessageListView(MessageListModel* model, QWidget* parent) : QAbstractScrollArea(parent), m_model(model)
{
    setObjectName(QStringLiteral("messageList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    m_clock.start();
    // The one time source for collapses and the sending clock; setTiming() replaces it together
    // with the scheduler.
    m_nowMs = [this] { return m_clock.elapsed(); };
    m_scheduler = Scheduler::qtTimers();
    m_cache.setFonts(MessageFonts::from(font()));
    m_cache.setTimeWords(TimeWords::from(AppLocalizations::current()));
    m_openPointLabel = AppLocalizations::current().openPoint();
    m_previews = new EventMapPreviews(this);
    connect(m_previews, &EventMapPreviews::previewReady, this, [this](const QString& id) {
        const QRect row = rowRect(id);
        if (!row.isNull())
            viewport()->update(row);
    });
    // Installed before the connection below, which would otherwise be made to the bar this
    // replaces. setBackdrop() also casts to this class without a check.
    setVerticalScrollBar(new MessageListScrollBar(Qt::Vertical, this));
    buildReturnButton();
    followModel();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // syncScrollBar() moves the bar to match the list. Answering that move would send the list
        // to the bar's whole-pixel estimate of a position it already holds exactly.
        if (m_syncingBar)
            return;
        // The bar counts from the oldest end, the list from the newest: with a maximum of 4400, a
        // value of 4100 is offset 300.
        jumpToOffset(verticalScrollBar()->maximum() - value);
    });
    placeReturnButton();
}

MessageListView::~MessageListView() = default;

// Over the list's bottom corner while the reader is away from the newest message. A child of the
// viewport: stacked over it from outside, it would make every step repaint the window's widgets
// from the top down instead of the list alone.
void MessageListView::buildReturnButton()
{
    m_returnButton = new RoundButton(viewport());
    m_returnButton->setObjectName(QStringLiteral("returnToNewest"));
    m_returnButton->setFixedSize(40, 40);
    m_returnButton->setCursor(Qt::PointingHandCursor);
    m_returnButton->setToolTip(QStringLiteral("↓"));
    // A right click on it is not one on the message under it.
    m_returnButton->setContextMenuPolicy(Qt::PreventContextMenu);
    m_returnButton->hide();
    connect(m_returnButton, &QToolButton::clicked, this, &MessageListView::animateToNewest);
}

// Row changes keep the anchored message in its place on screen.
void MessageListView::followModel()
{
    MessageListModel* model = m_model;
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsAboutToBeInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsAboutToBeRemoved(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, &MessageListView::onRowsChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &MessageListView::onRowsChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &MessageListView::onRowsChanged);
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_anchorRow = 0;
        m_gap = 0;
        // With following on and the anchor at row 0, onRowsChanged() does not look up the anchor
        // id left from before the reset.
        m_followNewest = true;
        onRowsChanged();
    });
}

void MessageListView::setBackdrop(ChatBackground* backdrop)
{
    m_backdrop = backdrop;
    // With a backdrop each paint starts by drawing it, so Qt need not paint what lies behind the
    // viewport first. Without one the gaps between rows must show the parent, so the attribute has
    // to go off again.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, backdrop != nullptr);
    static_cast<MessageListScrollBar*>(verticalScrollBar())->setBackdrop(backdrop);
    viewport()->update();
}

void MessageListView::setCurrentUserId(std::optional<qint64> userId)
{
    if (m_userId == userId)
        return;
    m_userId = userId;
    m_userIdText = userId ? QString::number(*userId) : QString();
    // Whose message it is and the current user's id both go into each layout, so those made for
    // the previous user no longer hold.
    m_cache.clear();
    viewport()->update();
}

// Gives the row's layout from the cache, measuring it if needed. The cache's computation counter
// tells the two apart, so only fresh measurements enter the average behind estimatedHeight().
const MessageLayout& MessageListView::layoutAt(int row)
{
    const QList<Message>& messages = m_model->messages();
    MessageLayoutInput in;
    in.message = messages.at(row);
    in.run = runFlagsAt(messages, row);
    in.own = isOwnMessage(in.message, m_userId);
    in.currentUserId = m_userIdText;
    in.width = viewport()->width();
    in.windowWidth = window() ? window()->width() : in.width;
    in.rightToLeft = layoutDirection() == Qt::RightToLeft;
    in.openPointLabel = m_openPointLabel;
    const quint64 before = m_cache.computations();
    const MessageLayout& layout = m_cache.layoutFor(in);
    if (m_cache.computations() != before) {
        m_heightSum += layout.height;
        ++m_heightCount;
        // An index that is out of date may number its rows differently, so nothing is written to
        // it; syncHeightIndex() later rebuilds it from the cache, where this height is found too.
        if (!m_heightsStale && m_heightsGeneration == m_cache.generation())
            m_heights.set(row, layout.height);
    }
    return layout;
}

qreal MessageListView::estimatedHeight() const
{
    // Until a first row is measured, 48 stands in for the average.
    return m_heightCount > 0 ? m_heightSum / m_heightCount : 48;
}

// The height without measuring: the cached one or else the average, scaled by a running collapse.
// heightAt() is the one that lays the row out.
qreal MessageListView::knownHeight(int row) const
{
    const QString& id = m_model->messageAt(row).id();
    const std::optional<int> h = m_cache.cachedHeight(id);
    return (h ? qreal(*h) : estimatedHeight()) * rowFactor(id);
}

// Rebuilds the index when rows changed, the cache moved to another generation or the count
// differs. It visits every row, so it is done on demand and not at each change. Rows without a
// cached height stay unset, and the estimate is passed in with each query.
void MessageListView::syncHeightIndex() const
{
    const int rows = m_model->rowCount();
    if (!m_heightsStale && m_heightsGeneration == m_cache.generation() && m_heights.size() == rows)
        return;
    m_heights.reset(rows);
    for (int i = 0; i < rows; ++i) {
        if (const std::optional<int> h = m_cache.cachedHeight(m_model->messageAt(i).id()))
            m_heights.set(i, *h);
    }
    m_heightsStale = false;
    m_heightsGeneration = m_cache.generation();
}

// Total height of the rows newer than the given one, that is rows 0 to row - 1, partly estimated.
qreal MessageListView::heightBefore(int row) const
{
    row = std::min(row, m_model->rowCount());
    if (!m_collapse.isEmpty()) {
        // Collapsing rows change their heights every frame: added one by one while they run.
        qreal sum = 0;
        for (int i = 0; i < row; ++i)
            sum += knownHeight(i);
        return sum;
    }
    syncHeightIndex();
    return m_heights.sumBefore(row, estimatedHeight());
}

qreal MessageListView::heightAt(int row)
{
    return layoutAt(row).height * rowFactor(m_model->messageAt(row).id());
}

// The share of its height a row takes now, from 1 for a full row to 0 for a collapsed one, linear
// in time. A row going from 1 to 0 is at 0.5 after half of kCollapseMs; past the end the clamp
// holds it at its target.
qreal MessageListView::rowFactor(const QString& id) const
{
    const auto it = m_collapse.constFind(id);
    if (it == m_collapse.cend())
        return 1;
    const qreal t = std::clamp(qreal(nowMs() - it->start) / kCollapseMs, 0.0, 1.0);
    return it->from + (it->to - it->from) * t;
}

// Rows new to the set start shrinking, and rows that left it grow back. Both start from the
// present factor, so a deletion taken back at 0.4 grows from 0.4 to 1 without a jump.
void MessageListView::setDeletingIds(const QSet<QString>& ids)
{
    const qint64 now = nowMs();
    bool changed = false;
    for (const QString& id : ids) {
        if (!m_deleting.contains(id)) {
            m_collapse.insert(id, {rowFactor(id), 0, now});
            changed = true;
        }
    }
    for (const QString& id : std::as_const(m_deleting)) {
        if (!ids.contains(id)) {
            m_collapse.insert(id, {rowFactor(id), 1, now});
            changed = true;
        }
    }
    m_deleting = ids;
    if (changed && !m_collapseFrame)
        scheduleCollapseFrame();
}

void MessageListView::setTiming(std::shared_ptr<Scheduler> scheduler, std::function<qint64()> nowMs)
{
    // Pending shots came from the old scheduler, and the repaint's due time was read from the old
    // clock.
    m_collapseFrame.reset();
    m_clockRepaint.reset();
    m_scheduler = std::move(scheduler);
    m_nowMs = std::move(nowMs);
}

void MessageListView::scheduleClockRepaint(qint64 delayMs)
{
    const qint64 due = nowMs() + delayMs;
    // An earlier repaint covers this one, since painting asks again for whatever clock is still
    // due. With one pending for 1300, a request for 1500 is dropped, while one for 1200 replaces
    // it.
    if (m_clockRepaint && m_clockRepaintAt <= due)
        return;
    m_clockRepaintAt = due;
    m_clockRepaint = m_scheduler->singleShot(std::chrono::milliseconds(delayMs), [this] {
        m_clockRepaint.reset();
        viewport()->update();
    });
}

void MessageListView::scheduleCollapseFrame()
{
    m_collapseFrame = m_scheduler->singleShot(kFrame, [this] {
        // Cleared before the frame runs, so that the frame can schedule the next one and
        // setDeletingIds() can tell whether one is pending.
        m_collapseFrame.reset();
        onCollapseFrame();
    });
}

// One step of the running collapses. The areas to repaint are gathered first, then the position is
// brought back into range for the new heights.
void MessageListView::onCollapseFrame()
{
    const qint64 now = nowMs();
    bool running = false;
    QRegion dirty;
    const QRect area = viewport()->rect();
    for (auto it = m_collapse.begin(); it != m_collapse.end();) {
        const bool done = now - it->start >= kCollapseMs;
        const QString id = it.key();
        const int row = m_model->rowOf(id);
        // A row at or above the anchor keeps its bottom, so it and what lies above it move; a newer
        // row keeps its top, so it and what lies below it move.
        if (row >= 0) {
            const QRect r = rowRect(id);
            if (!r.isNull())
                dirty += row >= m_anchorRow ? QRect(0, 0, area.width(), r.bottom() + 1)
                                            : QRect(0, r.top(), area.width(), area.height() - r.top());
        }
        // Only rows grown back to full height are dropped, as 1 is the factor of a row without an
        // entry. A fully collapsed row keeps its entry, or it would spring back to full height
        // while still in the model.
        if (done && it->to >= 1) {
            it = m_collapse.erase(it);
            continue;
        }
        running = running || !done;
        ++it;
    }
    if (running)
        scheduleCollapseFrame();
    normalize();
    syncScrollBar();
    viewport()->update(dirty.isEmpty() ? area : dirty.boundingRect());
}

// Where the newest row's bottom rests when the list is at its newest end; every gap is measured
// from here.
qreal MessageListView::bottomLine() const
{
    return viewport()->height() - M::padBottom - m_bottomInset;
}

qreal MessageListView::offset() const
{
    // Rows below the anchor were measured when they were on screen; others are estimated.
    return std::max<qreal>(0, m_gap + heightBefore(m_anchorRow));
}

// What is hidden above the oldest painted row's top plus an estimate for the rows beyond it. With
// that top 30 above the padding, 4 older rows and an average of 60, it is 30 + 240 = 270.
qreal MessageListView::distanceToOldest() const
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return 0;
    // Not painted yet: nothing is known about the room above.
    if (m_lastPaintedOldest < 0)
        return std::numeric_limits<qreal>::max();
    const qreal above = std::max<qreal>(0, M::padTop - m_lastPaintedOldestTop);
    return above + (rows - 1 - m_lastPaintedOldest) * estimatedHeight();
}

// Restores the rule that the gap is at least 0 and less than the anchor row's height, then keeps
// the list within both ends. It measures rows from the anchor up to the top of the view. Changes
// to the anchor or the gap have to pass through here before they are shown.
void MessageListView::normalize()
{
    const int rows = m_model->rowCount();
    if (rows == 0) {
        m_anchorRow = 0;
        m_gap = 0;
        m_anchorId.clear();
        return;
    }
    m_anchorRow = std::clamp(m_anchorRow, 0, rows - 1);
    // Moves the anchor to older rows while the gap covers whole rows: with heights 50 and 60, a
    // gap of 130 becomes 20, two rows further up.
    while (m_anchorRow + 1 < rows && m_gap >= heightAt(m_anchorRow)) {
        m_gap -= heightAt(m_anchorRow);
        ++m_anchorRow;
    }
    while (m_gap < 0 && m_anchorRow > 0) {
        --m_anchorRow;
        m_gap += heightAt(m_anchorRow);
    }
    if (m_anchorRow == 0 && m_gap < 0)
        m_gap = 0;
    // The oldest row's top never comes below the top padding while the content overflows.
    qreal top = bottomLine() + m_gap;
    int i = m_anchorRow;
    for (; i < rows && top > M::padTop; ++i)
        top -= heightAt(i);
    // All older rows fit with room to spare, so the content moves up by that room. This can make
    // the gap negative, hence the second walk to newer rows; a list too short to fill the view
    // ends at row 0 with gap 0, resting on the bottom line.
    if (i == rows && top > M::padTop) {
        m_gap -= top - M::padTop;
        while (m_gap < 0 && m_anchorRow > 0) {
            --m_anchorRow;
            m_gap += heightAt(m_anchorRow);
        }
        if (m_anchorRow == 0 && m_gap < 0)
            m_gap = 0;
    }
    // The id survives a renumbering of the rows; onRowsChanged() finds the anchor again by it.
    m_anchorId = m_model->messageAt(m_anchorRow).id();
}

// Following is decided anew from the position reached, so scrolling away from the newest end turns
// it off and coming back turns it on.
void MessageListView::settlePosition()
{
    normalize();
    m_followNewest = isAtNewestEnd();
    syncScrollBar();
    m_returnButton->setVisible(!m_followNewest);
}

void MessageListView::positionChanged()
{
    settlePosition();
    viewport()->update();
    Q_EMIT scrolled();
}

// A positive delta moves the content down, towards older messages.
void MessageListView::scrollBy(qreal delta)
{
    // The next step of a running animation would otherwise overwrite this move. Stopped midway, a
    // jump does not emit finished either, so it neither lands nor highlights.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (m_jumpAnimation)
        m_jumpAnimation->stop();
    const int anchorRow = m_anchorRow;
    const qreal gap = m_gap;
    m_gap += delta;
    settlePosition();
    // A step past either end moves nothing: nothing to repaint.
    if (m_anchorRow != anchorRow || m_gap != gap)
        viewport()->update();
    Q_EMIT scrolled();
}

// Turns a distance from the newest end into an anchor and a gap. With heights 50, 60 and 70 a
// target of 130 gives row 2, with 110 before it and a gap of 20. Too large a target is cut back by
// normalize().
void MessageListView::jumpToOffset(qreal target)
{
    target = std::max<qreal>(0, target);
    const int rows = m_model->rowCount();
    qreal acc = 0;
    int row = 0;
    if (!m_collapse.isEmpty()) {
        while (row + 1 < rows) {
            const qreal h = knownHeight(row);
            if (acc + h > target)
                break;
            acc += h;
            ++row;
        }
    } else {
        syncHeightIndex();
        const RowHeightIndex::Found found = m_heights.find(target, estimatedHeight());
        row = found.row;
        acc = found.before;
    }
    m_anchorRow = row;
    m_gap = target - acc;
    positionChanged();
}

void MessageListView::animateToNewest()
{
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setDuration(300);
        m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { jumpToOffset(v.toReal()); });
    }
    m_scrollAnimation->stop();
    // Taken at each start, since the animation object is reused from wherever the list now is.
    m_scrollAnimation->setStartValue(offset());
    m_scrollAnimation->setEndValue(0.0);
    m_scrollAnimation->start();
}

bool MessageListView::scrollToMessage(const QString& id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return false;
    const qreal h = heightAt(row);
    const qreal room = bottomLine() - M::padTop;
    m_anchorRow = row;
    // Half the free room goes below the row, which centres it: with a room of 600 and a height of
    // 100 the gap is -250. A row taller than the room gets 0 and shows its bottom. normalize()
    // turns the negative gap into one from a newer row.
    m_gap = -std::max<qreal>(0, (room - h) / 2);
    positionChanged();
    return true;
}

bool MessageListView::animateToMessage(const QString& id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return false;
    // Where the row's top meets the top padding, as a distance from the newest end.
    const qreal targetGap = M::padTop + heightAt(row) - bottomLine();
    // For a bottom line at 610, a top padding of 10 and a row of 100, the gap is -500; with 800 of
    // newer rows below, the list has to stand at offset 300. Newer rows never measured enter with
    // the average, so this is a goal for the animation, not the final place.
    const qreal target = targetGap + heightBefore(row);
    if (!m_jumpAnimation) {
        m_jumpAnimation = new QVariantAnimation(this);
        m_jumpAnimation->setDuration(kJumpMs);
        m_jumpAnimation->setEasingCurve(easeInOutCurve());
        connect(m_jumpAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { jumpToOffset(v.toReal()); });
        connect(m_jumpAnimation, &QVariantAnimation::finished, this, [this] {
            // Rows measured on the way may differ from their estimates: land exactly.
            const int r = m_model->rowOf(m_jumpTarget);
            // The message may have been removed while the animation ran.
            if (r < 0)
                return;
            m_anchorRow = r;
            m_gap = M::padTop + heightAt(r) - bottomLine();
            positionChanged();
            highlightMessage(m_jumpTarget);
        });
    }
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    m_jumpAnimation->stop();
    m_jumpTarget = id;
    m_jumpAnimation->setStartValue(offset());
    m_jumpAnimation->setEndValue(std::max<qreal>(0, target));
    m_jumpAnimation->start();
    return true;
}

void MessageListView::highlightMessage(const QString& id)
{
    m_highlightId = id;
    if (!m_highlightAnimation) {
        m_highlightAnimation = new QVariantAnimation(this);
        m_highlightAnimation->setDuration(1800);
        m_highlightAnimation->setStartValue(0.0);
        m_highlightAnimation->setEndValue(1.0);
        connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            // 0 → 1 over the first fifth, held for two fifths, back to 0 over the rest.
            const qreal t = v.toReal();
            // Over 1800 ms this rises for 360, holds for 720 and falls for 720; at t = 0.8 it is
            // 0.2 / 0.4 = 0.5.
            m_highlight = t < 0.2 ? t / 0.2 : (t < 0.6 ? 1.0 : std::max<qreal>(0, (1.0 - t) / 0.4));
            viewport()->update();
        });
        connect(m_highlightAnimation, &QVariantAnimation::finished, this, [this] {
            m_highlight = 0;
            viewport()->update();
        });
    }
    // Restarts the fade from its beginning when another message, or the same one, is highlighted
    // while it runs.
    m_highlightAnimation->stop();
    m_highlightAnimation->start();
}

// Fits the bar to the list and never the other way round. The content height is an estimate, so
// the true offset can exceed the range; the value is then held at 0.
void MessageListView::syncScrollBar()
{
    const int rows = m_model->rowCount();
    // An estimate: the rows are measured only when shown. In whole pixels a row, so the range
    // stays put while the average of newly measured rows wanders by fractions (a new range costs
    // the scroll area a relayout).
    const qreal total = M::padTop + M::padBottom + m_bottomInset + rows * std::round(estimatedHeight());
    const int maximum = std::max(0, int(std::ceil(total - viewport()->height())));
    m_syncingBar = true;
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    verticalScrollBar()->setValue(std::max(0, maximum - int(std::round(offset()))));
    m_syncingBar = false;
}

// Sets place and colours together, so it has to run after a change of size, inset, direction or
// palette.
void MessageListView::placeReturnButton()
{
    const QRect vp = viewport()->rect();
    const int x = layoutDirection() == Qt::RightToLeft ? vp.left() + 8 : vp.right() - 8 - m_returnButton->width();
    m_returnButton->move(x, vp.bottom() - 8 - m_bottomInset - m_returnButton->height());
    const ColorScheme& scheme = schemeFor(this);
    m_returnButton->setIcon(MaterialIcons::icon(MaterialIcons::arrowDownward, 22, scheme.onSecondaryContainer));
    m_returnButton->setIconSize(QSize(22, 22));
    m_returnButton->setLook({scheme.secondaryContainer, {}, {}, scheme.primary});
}

void MessageListView::onRowsAboutToBeInserted(int, int)
{
    // Asked before the rows arrive, while the position still refers to the old rows. An empty list
    // counts as being at the newest end, so its first messages are followed.
    m_followNewest = m_model->rowCount() == 0 || isAtNewestEnd();
}

void MessageListView::onRowsInserted(int first, int last)
{
    m_heightsStale = true;
    if (first == 0 && m_followNewest) {
        // At the newest end new messages are followed.
        m_anchorRow = 0;
        m_gap = 0;
    } else if (first <= m_anchorRow && m_model->rowCount() > last - first + 1) {
        // Rows below the anchor: the anchor keeps its place on screen.
        m_anchorRow += last - first + 1;
    }
    onRowsChanged();
}

// Runs while the rows are still in the model. Afterwards onRowsChanged() looks the anchor up by
// its id, so the row chosen here matters above all when the anchored message itself is removed.
void MessageListView::onRowsAboutToBeRemoved(int first, int last)
{
    m_heightsStale = true;
    if (m_anchorRow > last) {
        m_anchorRow -= last - first + 1;
    } else if (m_anchorRow >= first) {
        // The anchor goes: the next older row takes its place.
        m_anchorRow = first;
        m_gap = std::max<qreal>(0, m_gap);
    }
    if (m_anchorRow >= first && m_anchorRow <= last)
        m_anchorRow = first;
}

void MessageListView::onRowsChanged()
{
    m_heightsStale = true;
    const int row = m_anchorId.isEmpty() ? -1 : m_model->rowOf(m_anchorId);
    // While following at row 0 the old id is passed over: its message may now be row 1, and the
    // list would stay with it instead of showing the new one.
    if (row >= 0 && !(m_followNewest && m_anchorRow == 0))
        m_anchorRow = row;
    QSet<QString> ids;
    ids.reserve(m_model->rowCount());
    for (const Message& m : m_model->messages())
        ids.insert(m.id());
    // Layouts of removed messages are dropped in batches: with 300 messages, only once more than
    // 556 are cached.
    if (m_cache.size() > ids.size() + 256)
        m_cache.retainOnly(ids);
    const bool follow = m_followNewest;
    normalize();
    // A change of rows or heights does not by itself end following here.
    m_followNewest = follow || isAtNewestEnd();
    syncScrollBar();
    m_returnButton->setVisible(!isAtNewestEnd());
    viewport()->update();
    Q_EMIT scrolled();
}

void MessageListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeReturnButton();
    refit();
}

// Fits the position to a new size or inset. A following list goes back to the newest end;
// otherwise the anchor keeps its distance from the bottom line, unless an end of the list is
// reached.
void MessageListView::refit()
{
    const bool follow = m_followNewest;
    normalize();
    if (follow) {
        m_anchorRow = 0;
        m_gap = 0;
        normalize();
    }
    syncScrollBar();
    viewport()->update();
    Q_EMIT scrolled();
}

void MessageListView::setBottomInset(int inset)
{
    inset = std::max(0, inset);
    if (inset == m_bottomInset)
        return;
    // Away from the newest end what is read stays where it is; at it the newest row rises.
    if (!m_followNewest)
        m_gap += inset - m_bottomInset;
    m_bottomInset = inset;
    placeReturnButton();
    refit();
}

void MessageListView::wheelEvent(QWheelEvent* event)
{
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are used as they come; otherwise one notch of 120 gives 60 pixels.
    const qreal delta = !pixels.isNull() ? pixels.y() : event->angleDelta().y() / 120.0 * 60.0;
    if (delta != 0)
        scrollBy(delta);
    // Accepted even at either end, so the wheel does not go on to scroll a parent.
    event->accept();
}

// Changes that alter how rows look or measure drop what was kept from the old look; others return
// early and keep it.
void MessageListView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange: m_cache.setFonts(MessageFonts::from(font())); break;
    case QEvent::LanguageChange:
        m_cache.setTimeWords(TimeWords::from(AppLocalizations::current()));
        m_openPointLabel = AppLocalizations::current().openPoint();
        break;
    case QEvent::LayoutDirectionChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        m_cache.clear();
        placeReturnButton();
        break;
    default: return;
    }
    // Every kept picture was painted in the old look.
    ++m_look;
    m_pictures.clear();
    m_avatars.clear();
    // The average restarts with the new look, as old heights would distort the estimates;
    // normalize() then measures the rows in view again.
    m_heightSum = 0;
    m_heightCount = 0;
    normalize();
    viewport()->update();
}

void MessageListView::scrollContentsBy(int, int)
{
    // Scrolling is by anchor; the scroll bar only reports and sets offsets.
}

}  // namespace zelmo
