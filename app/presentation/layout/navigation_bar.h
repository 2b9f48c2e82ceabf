#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace zelmo {

struct NavDestination {
    QString label;
    uint icon = 0;
    uint selectedIcon = 0;
    QString routeName;
    bool carriesNotificationBadge = false;
};

// The badge text of an unread count: empty for 0 (no badge), the count up to 99, else "99+".
QString notificationBadgeLabel(qint64 count);

// A row of destinations, each an icon over its label; the selected one shows its filled icon.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    NavigationBar(std::vector<NavDestination> destinations, int selected, QWidget* parent = nullptr);

    int selectedIndex() const { return m_selected; }
    int count() const { return int(m_buttons.size()); }
    QToolButton* button(int index) const { return m_buttons.at(size_t(index)); }
    const NavDestination& destination(int index) const { return m_destinations.at(size_t(index)); }

    void setUnreadCount(qint64 count);
    // New labels for the destinations, in their order (after a language change).
    void setLabels(const std::vector<QString>& labels);
    // The text of the notifications badge; empty when none is shown.
    QString badgeText() const;

Q_SIGNALS:
    void destinationChosen(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBadges();

    std::vector<NavDestination> m_destinations;
    std::vector<QToolButton*> m_buttons;
    std::vector<QLabel*> m_badges;
    int m_selected = 0;
};

}  // namespace zelmo
