#pragma once

#include "core/async/completer.h"
#include "core/async/scheduler.h"
#include "presentation/widgets/overlay_closer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace zelmo {

class OverlayLayer;

struct SnackBar {
    QString text;                      // shown as plain text
    std::optional<QColor> background;  // the theme's colour when absent
    std::chrono::milliseconds duration{4000};
    QString actionLabel;  // no action when empty
    std::function<void()> onAction;

    static SnackBar failure(QString text);  // on AppColors::failure
    static SnackBar success(QString text);  // on AppColors::success
};

// Dialogs, bottom sheets and snack bars drawn inside one window, above its content.
// Opening one returns a task that ends when the overlay closes; content shown through an
// OverlayCloser<R> yields the R it was closed with (nothing when it was dismissed or the window
// went away). Nothing runs a nested event loop.
class OverlayHost : public QObject {
    Q_OBJECT
public:
    explicit OverlayHost(QWidget* root);
    ~OverlayHost() override;

    // The host of the window a widget lives in (nullptr when there is none).
    static OverlayHost* of(const QWidget* widget);

    struct DialogOptions {
        bool barrierDismissible = true;
        // The content takes the window less a small margin (a full-size page such as a map
        // picker) instead of the dialog's width; it lays out its own padding.
        bool fillWindow = false;
    };
    struct SheetOptions {
        bool isDismissible = true;
    };

    // Content that closes without a value: the task ends when it goes.
    QCoro::Task<> showDialog(QWidget* content, DialogOptions options);
    QCoro::Task<> showDialog(QWidget* content) { return showDialog(content, DialogOptions{}); }
    QCoro::Task<> showBottomSheet(QWidget* content, SheetOptions options);
    QCoro::Task<> showBottomSheet(QWidget* content) { return showBottomSheet(content, SheetOptions{}); }
    // Content that closes with an R through `closer`: the task yields it, or nothing when the
    // overlay went without one. Make the task in its own statement before awaiting it: the closer
    // is a temporary, and this compiler destroys temporaries inside a co_await expression twice.
    template <typename R>
    QCoro::Task<std::optional<R>> showDialog(OverlayCloser<R> closer, DialogOptions options)
    {
        return resultOf(showDialog(closer.content(), options), closer);
    }
    template <typename R>
    QCoro::Task<std::optional<R>> showDialog(OverlayCloser<R> closer)
    {
        return showDialog(closer, DialogOptions{});
    }
    template <typename R>
    QCoro::Task<std::optional<R>> showBottomSheet(OverlayCloser<R> closer)
    {
        return resultOf(showBottomSheet(closer.content()), closer);
    }

    // Closes the dialog or sheet that holds the widget (any widget inside its content) without a
    // value; false when no open one holds it.
    static bool close(QWidget* insideOverlay);
    // Whether Escape, the barrier and going back close the dialog or sheet that holds the widget
    // (a dialog whose work runs stays until the work ends).
    static bool setDismissible(QWidget* insideOverlay, bool dismissible);
    // Closes the topmost dismissible dialog or sheet (Escape, barrier).
    bool dismissTop();

    // Snack bars are shown above this widget (e.g. a message field) instead of over it.
    static void keepClearOfSnackBars(QWidget* widget);
    // While shown, this widget (a layout's content pane) holds the snack bars instead of the
    // whole window, so the navigation beside or below it stays usable.
    static void setSnackBarArea(QWidget* widget, bool area = true);
    // Snack bars are queued: each is shown for its duration after the one before it.
    void showSnackBar(SnackBar bar);
    void hideCurrentSnackBar();
    void clearSnackBars();
    // The timers that end snack bars (tests give a fake one).
    void setScheduler(std::shared_ptr<Scheduler> scheduler);

    int modalCount() const { return int(m_layers.size()); }
    QWidget* topContent() const;
    QWidget* root() const { return m_root; }
    // The snack bar on screen, and its text (for tests and accessibility).
    QWidget* currentSnackBar() const { return m_snackWidget; }
    QString currentSnackBarText() const;
    std::optional<SnackBar> currentSnackBarOptions() const { return m_snackCurrent; }
    int queuedSnackBars() const { return int(m_snackQueue.size()); }

Q_SIGNALS:
    // The snack bar was placed, in the root's coordinates; a null rectangle when it went.
    void snackBarPlaced(QRect geometry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class OverlayLayer;
    template <typename R>
    static QCoro::Task<std::optional<R>> resultOf(QCoro::Task<> shown, OverlayCloser<R> closer)
    {
        co_await std::move(shown);
        co_return closer.value();
    }
    QCoro::Task<> open(QWidget* content, bool sheet, bool dismissible, bool fill = false);
    QWidget* opener() const;
    void onFocusChanged(QWidget* old, QWidget* now);
    void forgetDisplacedFocus();
    bool closeLayer(OverlayLayer* layer);
    void relayout();
    // Moves the snack bar when a widget it keeps clear of, or the area holding it, changes.
    static QObject* snackBarWatcher();
    void showNextSnackBar();

    QPointer<QWidget> m_root;
    std::vector<OverlayLayer*> m_layers;
    std::deque<SnackBar> m_snackQueue;
    std::optional<SnackBar> m_snackCurrent;
    QPointer<QWidget> m_snackWidget;
    std::shared_ptr<Scheduler> m_scheduler = Scheduler::qtTimers();
    std::unique_ptr<Scheduler::Handle> m_snackTimer;  // ends the snack bar on screen
    // A focused control that was disabled (its work running) and the widget Qt moved the focus to.
    QPointer<QWidget> m_displacedFrom;
    QPointer<QWidget> m_displacedTo;
};

}  // namespace zelmo
