#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QToolButton;

namespace zelmo {

class AppNavigator;

// Opens the "create" sheet: create a chat or a point. Whether the window is wide is decided
// when the sheet opens; a wide choice opens the form in the right pane, a narrow one navigates.
QCoro::Task<> showCreateBottomSheet(QWidget* context, std::shared_ptr<AppNavigator> navigator);

// The round blue plus button floating over the chats tab.
QWidget* makeCreateFloatingButton(std::shared_ptr<AppNavigator> navigator);

// An app-bar button shown only on wide windows (takes no space on narrow ones).
class WideOnlyButton : public QWidget {
    Q_OBJECT
public:
    // The tooltip is read again after every language change.
    WideOnlyButton(uint icon, std::function<QString()> tooltip, QWidget* parent = nullptr);
    QToolButton* button() const { return m_button; }
    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void onPressed() = 0;

private:
    void sync();
    QToolButton* m_button;
    uint m_icon;
    std::function<QString()> m_tooltip;
    QPointer<QWidget> m_watched;
};

// Opens the create sheet.
class DesktopCreateButton : public WideOnlyButton {
    Q_OBJECT
public:
    DesktopCreateButton(std::shared_ptr<AppNavigator> navigator, QWidget* parent = nullptr);

protected:
    void onPressed() override;

private:
    std::shared_ptr<AppNavigator> m_navigator;
};

// Shows the map in the right pane.
class DesktopMapButton : public WideOnlyButton {
    Q_OBJECT
public:
    // Shows the map in the navigator's right pane.
    explicit DesktopMapButton(std::shared_ptr<AppNavigator> navigator, QWidget* parent = nullptr);

protected:
    void onPressed() override;

private:
    std::shared_ptr<AppNavigator> m_navigator;
};

}  // namespace zelmo
