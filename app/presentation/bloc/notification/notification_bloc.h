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
// The loading and failed states keep the unread count the badges show.
struct NotificationLoading {
    qint64 unreadCount = 0;
};
struct NotificationLoaded {
    QList<AppNotification> notifications;
    qint64 unreadCount = 0;
    // False while the list holds only what a count refresh or a push brought, before the
    // server's list arrived: such a list is no reason to say there is nothing.
    bool fetched = true;

    NotificationLoaded copyWith(std::optional<QList<AppNotification>> list, qint64 count) const
    {
        return NotificationLoaded{list ? std::move(*list) : QList<AppNotification>(notifications), count, fetched};
    }
};
struct NotificationError {
    QString message;
    qint64 unreadCount = 0;
};

using NotificationState = std::variant<NotificationInitial, NotificationLoading, NotificationLoaded, NotificationError>;

// The signed-in user's in-app notifications and unread count, for the whole process. Changed
// only by its callers, by "new_notification" frames of the realtime channel and by each completed
// connection: the unread count is asked again (what was told before it sent no frame), or after a
// failed load the list is loaded again.
class NotificationBloc : public Bloc<NotificationEvent, NotificationState> {
public:
    // Listens to the realtime channel's frames (SocketDataSource::stream()) and completed
    // connections (SocketDataSource::connections(), when given) until closed.
    NotificationBloc(std::shared_ptr<NotificationUsecase> usecase, Broadcast<SocketEvent>& socketEvents,
                     Broadcast<quint64>* connections = nullptr);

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
    using Change = std::function<std::optional<AppNotification>(const AppNotification&)>;
    void applyToCurrent(const Change& change);
    // Makes the server call; once it succeeded, and no reload began meanwhile, applies change to
    // the list as it is then. A failed call leaves the list as it was.
    QCoro::Task<> callThenApply(std::function<QCoro::Task<>()> call, Change change);
    const NotificationLoaded* loaded() const { return std::get_if<NotificationLoaded>(&state()); }

    std::shared_ptr<NotificationUsecase> m_usecase;
    // Bumped by reset(); a handler whose generation is stale emits nothing.
    quint64 m_generation = 0;
    // The last load failed: the server's return loads again.
    bool m_reloadOnReturn = false;
};

}  // namespace zelmo
