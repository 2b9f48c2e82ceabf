#pragma once

#include "core/navigation/page_registry.h"
#include "core/stream/subscription.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelmo {

class AppNavigator;
class EmailVerificationBanner;
class NavigationBar;
class NotificationBloc;
class RightPane;

// The window's layout around the current tab page: one column with a four-tab bar below 800
// logical pixels of window width; from 800 a 400-pixel list pane (with a three-tab bar), a
// 1-pixel divider and the right pane.
class MainLayout : public QWidget {
    Q_OBJECT
public:
    // currentIndex: 0 chats, 1 map, 2 notifications, 3 profile. Takes the child and the button.
    // The navigator leads to the tabs, the banner's settings and the pages carried out of the pane,
    // and holds the right pane the wide layout shows (kept across rebuilds of the layout).
    MainLayout(QWidget* child, int currentIndex, QWidget* floatingActionButton, std::shared_ptr<AppNavigator> navigator,
               std::shared_ptr<NotificationBloc> notifications, QWidget* parent = nullptr);
    ~MainLayout() override;

    // The builder of the route table's shell route: tab from the path, the create button on "/chats".
    static PageRegistry::ShellBuilder shellBuilder(std::shared_ptr<AppNavigator> navigator,
                                                   std::function<std::shared_ptr<NotificationBloc>()> notifications);

    bool isWide() const { return m_wide; }
    int currentIndex() const { return m_currentIndex; }
    NavigationBar* navigationBar() const { return m_bar; }
    RightPane* rightPane() const;
    QWidget* child() const { return m_child; }
    QWidget* floatingActionButton() const { return m_fab; }
    // The selected destination of the wide bar for a tab (the map tab has none: chats).
    static int wideIndexFor(int currentIndex);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild(bool wide);
    void buildWideFrame();
    void buildNarrowFrame();
    void placeFloatingButton();
    void showUnreadCount();

    std::shared_ptr<AppNavigator> m_navigator;
    std::shared_ptr<NotificationBloc> m_notifications;
    QWidget* m_child;
    int m_currentIndex;
    QPointer<QWidget> m_fab;
    EmailVerificationBanner* m_banner = nullptr;
    QWidget* m_frame = nullptr;
    NavigationBar* m_bar = nullptr;
    QPointer<RightPane> m_pane;
    bool m_wide = false;
    bool m_built = false;
    Subscription m_subscription;
};

}  // namespace zelmo
