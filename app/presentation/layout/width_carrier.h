#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace zelmo {

class AppNavigator;
class RightPane;

// Keeps the open page across a change of the window's width. Narrowed, the chat, point or map
// the right pane showed opens full-window (a page over the map opens over the map tab); widened,
// a chat, point or the map tab shown full-window moves into the right pane (the router goes back
// to the list under it) and is selected there.
class WidthCarrier : public QObject {
    Q_OBJECT
public:
    // Watches the window's width.
    WidthCarrier(std::shared_ptr<AppNavigator> navigator, QWidget* window);

    // The right pane goes because the window narrowed: its open chat, point or map is shown
    // through the router once the narrow layout stands (nothing for other pages, nothing once
    // `layout` is gone).
    static void carryPaneToWindow(std::shared_ptr<AppNavigator> navigator, const RightPane* pane, QObject* layout);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void carryWindowToPane();

    std::shared_ptr<AppNavigator> m_navigator;
    QPointer<QWidget> m_window;
    bool m_wide;
};

}  // namespace zelmo
