#pragma once

#include "core/time/date_time.h"
#include "domain/entities/app_notification.h"
#include "presentation/pages/page_context.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zelmo {

class AppLocalizations;
class AppNavigator;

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

// "Chat captured" with one OK button; onOk runs after the dialog closed through that button.
using ConfirmAbsorbed = std::function<void(const QString& oldName, const QString& newName, std::function<void()> onOk)>;
// The dialog on the page's overlay host (nothing once the page is gone).
ConfirmAbsorbed absorbedChatDialog(QWidget* page, PageContext context);

// Opens what the notification concerns: most targets on top of the right pane when wide, else
// the named route pushed; nothing when the target's id is missing.
void openNotificationTarget(std::shared_ptr<AppNavigator> nav, const ConfirmAbsorbed& confirm,
                            const AppNotification& n);

// The moderation choices of a reported message, in the order of their chips.
enum class ReportAction { remove, removeAndBan, ignore };

}  // namespace zelmo
