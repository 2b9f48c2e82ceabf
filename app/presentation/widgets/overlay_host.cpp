#include "presentation/widgets/overlay_host.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zelmo {

namespace {
constexpr int kDialogMinWidth = 280;
constexpr int kDialogMaxWidth = 560;
constexpr int kSheetMaxWidth = 640;
constexpr int kRadius = 28;
const char* const kHostProperty = "zelmoOverlayHost";

// The snack bar's box: its own fill (a failure red, a success green or the theme's inverse
// surface) with the small corner radius.
class SnackBarBox : public QWidget {
public:
    SnackBarBox(QColor fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(rect(), Radius::xs, Radius::xs);
    }

private:
    QColor m_fill;
};

// The control a dialog opens on, so Enter does what the focus shows: for a destructive choice
// its safe button (even over one the content asked for), else what the content asked for, its
// default button or its first button. Nothing when it has no button.
QWidget* initialFocus(QWidget* content, QWidget* asked)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : content->findChildren<QPushButton*>())
        if (b->isVisibleTo(content) && b->isEnabled() && b->focusPolicy() != Qt::NoFocus)
            buttons << b;
    const bool askedUsable = asked && asked->isEnabled() && content->isAncestorOf(asked);
    if (std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return Theme::looksDestructive(b); })) {
        // A field keeps its own Enter; a button never starts on the destructive side.
        if (askedUsable && !qobject_cast<QAbstractButton*>(asked))
            return asked;
        for (QPushButton* b : buttons)
            if (!Theme::looksDestructive(b))
                return b;
        return nullptr;
    }
    if (askedUsable)
        return asked;
    for (QPushButton* b : buttons)
        if (b->isDefault())
            return b;
    return buttons.isEmpty() ? nullptr : buttons.first();
}
}  // namespace

// One modal overlay: a dimming barrier over the whole window and a surface holding the content.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(OverlayHost* host, QWidget* content, bool sheet, bool dismissible, bool fill)
        : QWidget(host->root()), m_host(host), m_sheet(sheet), m_dismissible(dismissible), m_fill(fill)
    {
        setObjectName(sheet ? QStringLiteral("bottomSheet") : QStringLiteral("dialog"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        m_surface = new QWidget(this);
        m_surface->setObjectName(QStringLiteral("overlaySurface"));
        m_surface->setAutoFillBackground(false);
        auto* layout = new QVBoxLayout(m_surface);
        // Content that pads itself (the alert and form dialogs, 24 px) is not padded twice: a
        // 280-px dialog would keep barely 180 px for its buttons.
        const bool padsItself = content->layout() && content->layout()->contentsMargins().left() >= 16;
        if (fill || (!sheet && padsItself))
            layout->setContentsMargins(0, 0, 0, 0);
        else
            layout->setContentsMargins(Spacing::xxl, sheet ? Spacing::lg : Spacing::xxl, Spacing::xxl, Spacing::xxl);
        content->setParent(m_surface);
        layout->addWidget(content);
        m_content = content;
        m_surface->installEventFilter(this);
    }

    QWidget* content() const { return m_content; }
    OverlayHost* host() const { return m_host; }
    bool dismissible() const { return m_dismissible; }
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    // Completed when the layer closes.
    std::shared_ptr<Completer<bool>> closed = std::make_shared<Completer<bool>>();
    // Where the keyboard was when the overlay opened; it goes back there when it closes.
    QPointer<QWidget> returnFocus;

    void place()
    {
        setGeometry(parentWidget()->rect());
        const QSize area = size();
        QSize hint = m_surface->sizeHint();
        if (m_fill) {
            const int margin = area.width() < 600 ? 8 : 32;
            m_surface->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
        } else if (m_sheet) {
            const int w = std::min(area.width(), kSheetMaxWidth);
            const int h =
                std::min(std::max(hint.height(), m_surface->minimumSizeHint().height()), area.height() * 9 / 10);
            m_surface->setGeometry((area.width() - w) / 2, area.height() - h, w, h);
        } else {
            const int w = std::clamp(hint.width(), std::min(kDialogMinWidth, area.width() - 80),
                                     std::max(0, std::min(kDialogMaxWidth, area.width() - 80)));
            const int h = std::min(m_surface->heightForWidth(w) > 0 ? m_surface->heightForWidth(w) : hint.height(),
                                   area.height() - 48);
            m_surface->setGeometry((area.width() - w) / 2, (area.height() - h) / 2, w, h);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Shades::scrim);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Content that grows or shrinks while open (an error line appearing) gets its room.
        if (watched == m_surface && event->type() == QEvent::LayoutRequest && isVisible())
            place();
        if (watched == m_surface && event->type() == QEvent::Paint) {
            QPainter p(m_surface);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            const QRectF r = m_surface->rect();
            if (m_sheet) {
                path.addRoundedRect(r.adjusted(0, 0, 0, kRadius), kRadius, kRadius);
            } else {
                path.addRoundedRect(r, kRadius, kRadius);
            }
            p.fillPath(path, m_surface->palette().color(QPalette::Base));
        }
        return false;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!m_surface->geometry().contains(e->position().toPoint()) && m_dismissible)
            OverlayHost::close(m_content);
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape && m_dismissible) {
            OverlayHost::close(m_content);
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && pressDefault())
            return;
        // Up and Down that a button leaves alone go to the item above or below it, as in a menu.
        if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && e->modifiers() == Qt::NoModifier &&
            qobject_cast<QAbstractButton*>(QApplication::focusWidget()) && moveFocus(e->key() == Qt::Key_Down))
            return;
        QWidget::keyPressEvent(e);
    }
    // Tab, Backtab and the buttons' Left and Right come here from inside the content: the focus
    // goes round the content's own controls and never to the window behind the barrier.
    bool focusNextPrevChild(bool next) override { return moveFocus(next); }

public:
    // The content's controls that Tab reaches, in the window's focus order.
    QList<QWidget*> focusableControls() const
    {
        QList<QWidget*> controls;
        for (QWidget* w = m_content->nextInFocusChain(); w && w != m_content; w = w->nextInFocusChain()) {
            if (!m_content->isAncestorOf(w))
                continue;
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
                controls << w;
        }
        return controls;
    }

private:
    bool moveFocus(bool next)
    {
        const QList<QWidget*> controls = focusableControls();
        if (controls.isEmpty())
            return true;
        const qsizetype at = controls.indexOf(QApplication::focusWidget());
        QWidget* target = at < 0 ? (next ? controls.first() : controls.last())
                                 : controls.at((at + (next ? 1 : controls.size() - 1)) % controls.size());
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // An arrow is as much the keyboard as Tab: the ring shows where it went.
        AppTheme::showFocusRing(target);
        return true;
    }

    // Enter does what a desktop dialog's Enter does: presses the focused button, or with nothing
    // focused inside the dialog, its default button. A focused text field keeps its own Enter.
    bool pressDefault()
    {
        QWidget* focus = QApplication::focusWidget();
        if (auto* button = qobject_cast<QAbstractButton*>(focus); button && m_content->isAncestorOf(button)) {
            if (button->isEnabled())
                button->click();
            return true;
        }
        if (focus != this)
            return false;
        for (QPushButton* button : m_content->findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisibleTo(m_content) && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return false;
    }

    OverlayHost* m_host;
    QWidget* m_surface = nullptr;
    QWidget* m_content = nullptr;
    bool m_sheet;
    bool m_dismissible;
    bool m_fill;
};

SnackBar SnackBar::failure(QString text)
{
    SnackBar s;
    s.text = std::move(text);
    s.background = AppColors::failure;
    return s;
}

SnackBar SnackBar::success(QString text)
{
    SnackBar s;
    s.text = std::move(text);
    s.background = AppColors::success;
    return s;
}

OverlayHost::OverlayHost(QWidget* root) : QObject(root), m_root(root)
{
    root->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    root->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &OverlayHost::onFocusChanged);
}

void OverlayHost::setScheduler(std::shared_ptr<Scheduler> scheduler)
{
    m_scheduler = std::move(scheduler);
}

OverlayHost::~OverlayHost()
{
    // Widgets that outlive the host in its window (the right pane, released late) must not find it.
    if (m_root)
        m_root->setProperty(kHostProperty, QVariant());
    // Waiting callers resume with an empty result when their completers go.
    for (OverlayLayer* layer : m_layers)
        layer->closed->complete(true);
}

OverlayHost* OverlayHost::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kHostProperty);
        if (v.isValid())
            return qobject_cast<OverlayHost*>(v.value<QObject*>());
    }
    return nullptr;
}

QCoro::Task<> OverlayHost::showDialog(QWidget* content, DialogOptions options)
{
    return open(content, false, options.barrierDismissible, options.fillWindow);
}

QCoro::Task<> OverlayHost::showBottomSheet(QWidget* content, SheetOptions options)
{
    return open(content, true, options.isDismissible);
}

QCoro::Task<> OverlayHost::open(QWidget* content, bool sheet, bool dismissible, bool fill)
{
    // What the content asked to start on: moving it into the layer forgets that.
    QWidget* asked = content->focusWidget();
    if (asked == content)
        asked = nullptr;
    auto* layer = new OverlayLayer(this, content, sheet, dismissible, fill);
    layer->returnFocus = opener();
    m_layers.push_back(layer);
    std::shared_ptr<Completer<bool>> closed = layer->closed;
    layer->place();
    layer->show();
    layer->raise();
    if (m_snackWidget)
        m_snackWidget->raise();
    // The keyboard works inside the overlay from the start: a dialog on its button, a sheet on
    // the control its content focused when shown, or else on its first one.
    QWidget* first = nullptr;
    if (!sheet) {
        first = initialFocus(content, asked);
    } else if (QWidget* focus = QApplication::focusWidget(); focus && content->isAncestorOf(focus)) {
        first = focus;
    } else {
        first = layer->focusableControls().value(0);
    }
    if (first) {
        first->setFocus(Qt::OtherFocusReason);
        AppTheme::showFocusRing(first);
    } else {
        layer->setFocus();
    }
    co_await closed->future();
}

// The control a dialog belongs to: the one with the focus, or the one that lost it by being
// disabled while its work ran (Qt hands the focus on to its neighbour, say the next offer).
QWidget* OverlayHost::opener() const
{
    QWidget* focused = QApplication::focusWidget();
    if (m_displacedFrom && focused == m_displacedTo && m_displacedFrom->isVisible())
        return m_displacedFrom;
    return focused && m_root && m_root->isAncestorOf(focused) ? focused : nullptr;
}

void OverlayHost::onFocusChanged(QWidget* old, QWidget* now)
{
    if (!m_root)
        return;
    if (old && !old->isEnabled() && m_root->isAncestorOf(old)) {
        forgetDisplacedFocus();
        m_displacedFrom = old;
        m_displacedTo = now;
        old->installEventFilter(this);
    } else if ((old && m_root->isAncestorOf(old)) || (now && m_root->isAncestorOf(now))) {
        forgetDisplacedFocus();
    }
}

void OverlayHost::forgetDisplacedFocus()
{
    if (m_displacedFrom)
        m_displacedFrom->removeEventFilter(this);
    m_displacedFrom = nullptr;
    m_displacedTo = nullptr;
}

bool closeOverlayOf(QWidget* insideOverlay)
{
    return OverlayHost::close(insideOverlay);
}

bool OverlayHost::close(QWidget* insideOverlay)
{
    for (QWidget* w = insideOverlay; w; w = w->parentWidget()) {
        if (auto* layer = dynamic_cast<OverlayLayer*>(w))
            return layer->host()->closeLayer(layer);
    }
    return false;
}

bool OverlayHost::setDismissible(QWidget* insideOverlay, bool dismissible)
{
    for (QWidget* w = insideOverlay; w; w = w->parentWidget()) {
        if (auto* layer = dynamic_cast<OverlayLayer*>(w)) {
            layer->setDismissible(dismissible);
            return true;
        }
    }
    return false;
}

bool OverlayHost::dismissTop()
{
    if (m_layers.empty() || !m_layers.back()->dismissible())
        return false;
    closeLayer(m_layers.back());
    return true;
}

bool OverlayHost::closeLayer(OverlayLayer* layer)
{
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (it == m_layers.end())
        return false;
    m_layers.erase(it);
    // Focus moves before the layer hides (else Qt hands it to the window's first control) and
    // before the caller resumes, so a choice that focuses something itself has the last word.
    QWidget* back = layer->returnFocus;
    if (back && (!back->isVisible() || layer->isAncestorOf(back)))
        back = nullptr;
    if (!back && !m_layers.empty())
        back = m_layers.back();
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    layer->hide();
    layer->deleteLater();
    layer->closed->complete(true);
    return true;
}

QWidget* OverlayHost::topContent() const
{
    return m_layers.empty() ? nullptr : m_layers.back()->content();
}

void OverlayHost::showSnackBar(SnackBar bar)
{
    m_snackQueue.push_back(std::move(bar));
    if (!m_snackCurrent)
        showNextSnackBar();
}

namespace {
constexpr const char* kKeepClearProperty = "keepClearOfSnackBars";
constexpr const char* kSnackBarAreaProperty = "snackBarArea";

// The widgets snack bars keep clear of or show in. A list of guarded pointers rather than a
// search of the window: a window being torn down still moves its snack bar when a pane it
// releases hides, and its half-deleted children must not be walked.
std::vector<QPointer<QWidget>>& snackBarPlaces()
{
    static std::vector<QPointer<QWidget>> places;
    return places;
}

void addSnackBarPlace(QWidget* widget)
{
    auto& places = snackBarPlaces();
    std::erase_if(places, [](const QPointer<QWidget>& w) { return w.isNull(); });
    if (std::find(places.begin(), places.end(), widget) == places.end())
        places.emplace_back(widget);
}
}  // namespace

void OverlayHost::showNextSnackBar()
{
    if (m_snackCurrent || m_snackQueue.empty() || !m_root)
        return;
    m_snackCurrent = std::move(m_snackQueue.front());
    m_snackQueue.pop_front();
    const SnackBar& bar = *m_snackCurrent;

    const ThemeData theme =
        m_root->palette().color(QPalette::Window).lightness() < 128 ? AppTheme::dark() : AppTheme::light();
    const QColor background = bar.background.value_or(theme.scheme.inverseSurface);
    const QColor foreground = bar.background ? QColor(Qt::white) : theme.scheme.onInverseSurface;

    auto* widget = new SnackBarBox(background, m_root);
    widget->setObjectName(QStringLiteral("snackBar"));
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(Spacing::lg, 14, Spacing::sm, 14);
    auto* label = new QLabel(widget);
    label->setObjectName(QStringLiteral("snackBarText"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(bar.text);
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, foreground);
    label->setPalette(text);
    row->addWidget(label, 1);
    if (!bar.actionLabel.isEmpty()) {
        auto* action = new QPushButton(bar.actionLabel, widget);
        Theme::setVariant(action, Theme::ButtonVariant::text);
        auto callback = bar.onAction;
        connect(action, &QPushButton::clicked, this, [this, callback] {
            if (callback)
                callback();
            hideCurrentSnackBar();
        });
        row->addWidget(action);
    }
    m_snackWidget = widget;
    relayout();
    widget->show();
    widget->raise();
    m_snackTimer = m_scheduler->singleShot(bar.duration, [this] { hideCurrentSnackBar(); });
}

QString OverlayHost::currentSnackBarText() const
{
    return m_snackCurrent ? m_snackCurrent->text : QString();
}

void OverlayHost::hideCurrentSnackBar()
{
    m_snackTimer.reset();
    if (m_snackWidget) {
        m_snackWidget->hide();
        m_snackWidget->deleteLater();
    }
    m_snackWidget = nullptr;
    m_snackCurrent.reset();
    Q_EMIT snackBarPlaced(QRect());
    // The next one starts after this one has gone, on the event loop.
    QTimer::singleShot(0, this, &OverlayHost::showNextSnackBar);
}

void OverlayHost::clearSnackBars()
{
    m_snackQueue.clear();
    hideCurrentSnackBar();
}

void OverlayHost::relayout()
{
    for (OverlayLayer* layer : m_layers)
        layer->place();
    if (m_snackWidget && m_root) {
        const int margin = 16;
        QRect area = m_root->rect();
        QList<QWidget*> widgets;
        for (const QPointer<QWidget>& place : snackBarPlaces()) {
            if (place && place->window() == m_root->window())
                widgets.append(place.data());
        }
        for (const QWidget* w : widgets) {
            if (w->property(kSnackBarAreaProperty).toBool() && w->isVisible() && w->window() == m_root->window())
                area = QRect(w->mapTo(m_root, QPoint(0, 0)), w->size());
        }
        const int width = std::min(area.width() - 2 * margin, 600);
        const int height = m_snackWidget->heightForWidth(width) > 0 ? m_snackWidget->heightForWidth(width)
                                                                    : m_snackWidget->sizeHint().height();
        const int left = area.left() + (area.width() - width) / 2;
        // Above what must stay usable under it (a message field), when that lies in the lower half.
        int bottom = area.bottom() + 1 - margin;
        for (const QWidget* w : widgets) {
            if (!w->property(kKeepClearProperty).toBool() || !w->isVisible() || w->window() != m_root->window())
                continue;
            const QPoint topLeft = w->mapTo(m_root, QPoint(0, 0));
            const bool beside = topLeft.x() >= left + width || topLeft.x() + w->width() <= left;
            if (!beside && topLeft.y() > area.top() + area.height() / 2)
                bottom = std::min(bottom, topLeft.y() - 8);
        }
        m_snackWidget->setGeometry(left, bottom - height, width, height);
        Q_EMIT snackBarPlaced(m_snackWidget->geometry());
    }
}

namespace {
// Moves a snack bar that is already up when a field it must stay clear of appears, moves or
// goes (a chat opened while the snack bar of the page before it still shows).
class KeepClearWatcher : public QObject {
public:
    using QObject::QObject;
    std::function<void(QWidget*)> relayout;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            if (auto* widget = qobject_cast<QWidget*>(watched))
                relayout(widget);
            break;
        default: break;
        }
        return false;
    }
};
}  // namespace

QObject* OverlayHost::snackBarWatcher()
{
    static QPointer<KeepClearWatcher> watcher;
    if (!watcher) {
        watcher = new KeepClearWatcher(qApp);
        watcher->relayout = [](QWidget* w) {
            if (OverlayHost* host = OverlayHost::of(w); host && host->m_snackWidget)
                host->relayout();
        };
    }
    return watcher;
}

void OverlayHost::keepClearOfSnackBars(QWidget* widget)
{
    widget->setProperty(kKeepClearProperty, true);
    addSnackBarPlace(widget);
    widget->installEventFilter(snackBarWatcher());
}

void OverlayHost::setSnackBarArea(QWidget* widget, bool area)
{
    widget->setProperty(kSnackBarAreaProperty, area);
    addSnackBarPlace(widget);
    widget->installEventFilter(snackBarWatcher());
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_root && event->type() == QEvent::Resize)
        relayout();
    // Enabled again with the focus still where disabling pushed it: the keyboard goes back, so
    // the next key acts on the control the user chose, not on its neighbour.
    if (watched == m_displacedFrom && event->type() == QEvent::EnabledChange && m_displacedFrom->isEnabled()) {
        QWidget* back = m_displacedFrom;
        const bool untouched = QApplication::focusWidget() == m_displacedTo;
        forgetDisplacedFocus();
        if (untouched && back->isVisible())
            back->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zelmo
