/*
 * Turns a list of destinations into a row of tool buttons and reports clicks through
 * destinationChosen, without moving the selection itself. The selection is fixed when the bar is
 * built, so showing another tab as selected takes a new bar. Destinations, buttons and badges sit
 * in three vectors of equal length, where one index names the same tab. An unread count becomes a
 * text in notificationBadgeLabel, and placeBadges positions the badges again after each count and
 * each resize.
 */
#include "presentation/layout/navigation_bar.h"

#include "core/theme/material_icons.h"
#include "core/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zelmo {

QString notificationBadgeLabel(qint64 count)
{
    // Negative counts give no badge either; 99 gives "99" and 100 gives "99+".
    if (count <= 0)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

NavigationBar::NavigationBar(std::vector<NavDestination> destinations, int selected, QWidget* parent)
    : QWidget(parent), m_destinations(std::move(destinations)), m_selected(selected)
{
    setObjectName(QStringLiteral("navigationBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(0);
    // Drawn in the palette's colours of the moment: a theme switch recolours them.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Reads the member, since the parameter has been moved from by now.
    for (int i = 0; i < int(m_destinations.size()); ++i) {
        const NavDestination& d = m_destinations[size_t(i)];
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("nav_") + d.routeName);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setChecked(i == selected);
        button->setText(d.label);
        button->setIconSize(QSize(24, 24));
        const bool isSelected = i == selected;
        button->setIcon(isSelected ? MaterialIcons::icon(d.selectedIcon, 24, QPalette::Highlight, rtl)
                                   : MaterialIcons::icon(d.icon, 24, QPalette::WindowText, rtl));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        connect(button, &QToolButton::clicked, this, [this, i, button] {
            // A checkable button has already toggled itself when it reports the click; this puts
            // the mark back on the selected tab.
            button->setChecked(i == m_selected);
            Q_EMIT destinationChosen(i);
        });
        auto* badge = new QLabel(button);
        badge->setObjectName(QStringLiteral("notificationBadge"));
        badge->setAlignment(Qt::AlignCenter);
        Theme::setTextRole(badge, Theme::TextRole::badge);
        badge->hide();
        row->addWidget(button);
        m_buttons.push_back(button);
        m_badges.push_back(badge);
    }
}

void NavigationBar::setUnreadCount(qint64 count)
{
    const QString label = notificationBadgeLabel(count);
    for (size_t i = 0; i < m_badges.size(); ++i) {
        QLabel* badge = m_badges[i];
        if (!m_destinations[i].carriesNotificationBadge || label.isEmpty()) {
            badge->hide();
            badge->clear();
            continue;
        }
        badge->setText(label);
        badge->adjustSize();
        // Widens a label that came out narrower than 16 pixels.
        badge->setMinimumWidth(16);
        badge->show();
        badge->raise();
    }
    placeBadges();
}

void NavigationBar::setLabels(const std::vector<QString>& labels)
{
    // Stops at the shorter list: surplus labels are dropped, and tabs without a new label keep the
    // old one.
    for (size_t i = 0; i < labels.size() && i < m_buttons.size(); ++i) {
        m_destinations[i].label = labels[i];
        m_buttons[i]->setText(labels[i]);
    }
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBadges();
}

void NavigationBar::placeBadges()
{
    // At the top right of the icon.
    for (size_t i = 0; i < m_badges.size(); ++i)
        m_badges[i]->move(m_buttons[i]->width() / 2 + 4, 2);
}

QString NavigationBar::badgeText() const
{
    for (size_t i = 0; i < m_badges.size(); ++i) {
        // Asks isHidden() and not !isVisible(), which would hold for every badge until the bar
        // itself is on screen.
        if (m_destinations[i].carriesNotificationBadge && !m_badges[i]->isHidden())
            return m_badges[i]->text();
    }
    return {};
}

}  // namespace zelmo
