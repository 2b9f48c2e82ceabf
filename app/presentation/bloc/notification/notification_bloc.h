#pragma once

#include "core/bloc/bloc.h"
#include "data/datasources/socket_data_source.h"
#include "domain/entities/app_notification.h"
#include "domain/usecases/notification_usecase.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

struct NotificationEvent {
    virtual ~NotificationEvent() = default;
};
struct LoadNotificationsEvent : NotificationEvent {};
struct MarkAllReadEvent : NotificationEvent {};
struct MarkOneReadEvent : NotificationEvent {
    explicit MarkOneReadEvent(qint64 notificationId) : id(notificationId) {}
    qint64 id;
};
struct DeleteOneNotificationEvent : NotificationEvent {
    explicit DeleteOneNotificationEvent(qint64 notificationId) : id(notificationId) {}
    qint64 id;
};
struct DeleteAllNotificationsEvent : NotificationEvent {};
struct RefreshUnreadCountEvent : NotificationEvent {};
struct NewNotificationReceivedEvent : NotificationEvent {
    explicit NewNotificationReceivedEvent(AppNotification pushed) : notification(std::move(pushed)) {}
    AppNotification notification;
};

struct NotificationInitial {};
struct NotificationLoading {};
struct NotificationLoaded {
    QList<AppNotification> notifications;
    qint64 unreadCount = 0;

    NotificationLoaded copyWith(std::optional<QList<AppNotification>> list, qint64 count) const
    {
        return NotificationLoaded{list ? std::move(*list) : notifications, count};
    }
};
struct NotificationError {
    QString message;
};

using NotificationState = std::variant<NotificationInitial, NotificationLoading, NotificationLoaded, NotificationError>;

// The signed-in user's in-app notifications and unread count, for the whole process. Changed
// only by its callers and by "new_notification" frames of the realtime channel.
class NotificationBloc : public Bloc<NotificationEvent, NotificationState> {
public:
    // Listens to the realtime channel's frames (SocketDataSource::stream()) until closed.
    NotificationBloc(std::shared_ptr<NotificationUsecase> usecase, Broadcast<SocketEvent>& socketEvents);

    // Back to the initial state at sign-out; answers of calls started before are dropped, so
    // one account's notifications never show under the next.
    void reset();

    // The count the badges show: the loaded count, else 0.
    static qint64 unreadCountOf(const NotificationState& state);

private:
    QCoro::Task<> onLoad(LoadNotificationsEvent event);
    QCoro::Task<> onMarkAllRead(MarkAllReadEvent event);
    QCoro::Task<> onMarkOneRead(MarkOneReadEvent event);
    QCoro::Task<> onDeleteOne(DeleteOneNotificationEvent event);
    QCoro::Task<> onDeleteAll(DeleteAllNotificationsEvent event);
    QCoro::Task<> onRefreshUnreadCount(RefreshUnreadCountEvent event);
    QCoro::Task<> onNewNotification(NewNotificationReceivedEvent event);

    void onFrame(const SocketEvent& frame);
    // Emits the current list with `change` applied to each item (none drops the item).
    void applyToCurrent(const std::function<std::optional<AppNotification>(const AppNotification&)>& change);
    const NotificationLoaded* loaded() const { return std::get_if<NotificationLoaded>(&state()); }

    std::shared_ptr<NotificationUsecase> m_usecase;
    // Bumped by reset(); a handler whose generation is stale emits nothing.
    quint64 m_generation = 0;
};

}  // namespace zelmo
