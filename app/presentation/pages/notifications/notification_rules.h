#pragma once

#include "core/time/date_time.h"
#include "domain/entities/app_notification.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <functional>

class QWidget;

namespace zelmo {

class AppLocalizations;
class AppRouter;

// The icon of a notification type: a documented Material code point drawn in the type colour.
struct NotificationLook {
    uint icon = 0;
    QColor color;
};
NotificationLook notificationLook(NotificationType type);

QString notificationTitle(const AppLocalizations& l10n, const AppNotification& n);
QString notificationBody(const AppLocalizations& l10n, const AppNotification& n);

// The time of a notification for its row, in local time: "HH:mm" within the same day and less
// than 24 hours ago, "dd.MM HH:mm" less than 7 whole days ago, else "dd.MM.yyyy".
QString formatNotificationDate(const DateTime& createdAt, const DateTime& now);

// Share of the row's width the swipe pane takes: read and delete for an unread row, delete only
// for a read one.
inline double swipePaneFraction(bool isRead)
{
    return isRead ? 0.2 : 0.4;
}

// What a tap on a notification opens.
enum class NotificationTarget { chatTerritory, point, wallet, chatAtMessage, chatInfo, absorbedChat, none };
NotificationTarget notificationTarget(NotificationType type);

// Where taps lead. Wide windows open most targets on top of the right pane, narrow ones push
// the named route; tests record the calls instead.
struct NotificationsNavigator {
    using Params = QMap<QString, QString>;
    std::function<bool()> isWide;
    std::function<void(const QString& routeName, const Params& path, const Params& query)> pushNamed;
    // The page of the named route, on top of the right pane.
    std::function<void(const QString& routeName, const Params& path, const Params& query)> pushPane;
    // "Chat captured" with one OK button; onOk runs after the dialog closed through that button.
    std::function<void(const QString& oldName, const QString& newName, std::function<void()> onOk)> confirmAbsorbed;

    static NotificationsNavigator standard(AppRouter& router, QWidget* context);
};

// Opens what the notification concerns; nothing when the target's id is missing.
void openNotificationTarget(const NotificationsNavigator& nav, const AppNotification& n);

// The moderation choices of a reported message, in the order of their chips.
enum class ReportAction { remove, removeAndBan, ignore };

}  // namespace zelmo
