/*
 * Keeps the notification list and its unread count as one state, fed from three sides: events
 * added from outside, pushed socket frames and completed connections. Frames and connections are
 * not handled in place but turned into events, so changes to the list pass through the same
 * handlers. A handler that asks the server notes m_generation before it suspends and drops the
 * answer if reset() ran meanwhile. Actions on the list share callThenApply(), which waits for the
 * server to accept and then lets applyToCurrent() rebuild the list and count it again.
 */
#include "presentation/bloc/notification/notification_bloc.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/socket_notices.h"
#include "presentation/failure_text.h"

#include <QSet>

namespace zelmo {

namespace {

qint64 countUnread(const QList<AppNotification>& list)
{
    qint64 n = 0;
    for (const AppNotification& item : list) {
        if (!item.isRead())
            ++n;
    }
    return n;
}

// The ids of the notifications listed now: what an action on all of them reaches on the server.
QSet<qint64> idsOf(const QList<AppNotification>& list)
{
    // A set, since the caller looks up each listed item in it once the server has answered.
    QSet<qint64> ids;
    for (const AppNotification& item : list)
        ids.insert(item.id());
    return ids;
}

}  // namespace

NotificationBloc::NotificationBloc(std::shared_ptr<NotificationUsecase> usecase, Broadcast<SocketEvent>& socketEvents,
                                   Broadcast<quint64>* connections)
    : Bloc(NotificationInitial{}), m_usecase(std::move(usecase))
{
    on<LoadNotificationsEvent>(&NotificationBloc::onLoad);
    on<MarkAllReadEvent>(&NotificationBloc::onMarkAllRead);
    on<MarkOneReadEvent>(&NotificationBloc::onMarkOneRead);
    on<DeleteOneNotificationEvent>(&NotificationBloc::onDeleteOne);
    on<DeleteAllNotificationsEvent>(&NotificationBloc::onDeleteAll);
    on<RefreshUnreadCountEvent>(&NotificationBloc::onRefreshUnreadCount);
    on<NewNotificationReceivedEvent>(&NotificationBloc::onNewNotification);
    keep(socketEvents.listen([this](const SocketEvent& frame) { onFrame(frame); }));
    // Without a connections channel nothing here catches up after a reconnect; only events and
    // frames change the state.
    if (connections) {
        // What was told before a connection completed came as no frame: the count is asked again
        // after every handshake, as the sync catches up after it.
        keep(connections->listen([this](const quint64&) {
            // After a failed load the list itself is still owed, and loading it brings the count
            // too, so a load takes the place of the count refresh.
            if (m_reloadOnReturn)
                add(LoadNotificationsEvent{});
            else
                add(RefreshUnreadCountEvent{});
        }));
    }
}

// Returns to the empty state. Raising the generation makes requests still under way drop their
// answers, so a list or count asked for before the reset cannot fill the state after it.
void NotificationBloc::reset()
{
    ++m_generation;
    m_reloadOnReturn = false;
    emit(NotificationInitial{});
}

// Lets the count survive a change of state: a loaded state with 4 unread stays at 4 through a
// failed load. The initial state carries no count and gives 0.
qint64 NotificationBloc::unreadCountOf(const NotificationState& state)
{
    if (const auto* l = std::get_if<NotificationLoaded>(&state))
        return l->unreadCount;
    if (const auto* l = std::get_if<NotificationLoading>(&state))
        return l->unreadCount;
    if (const auto* e = std::get_if<NotificationError>(&state))
        return e->unreadCount;
    return 0;
}

// A push that carries its notification can be added to the list directly; one without it only
// tells that something changed, so the count is asked for instead. Other frames are ignored.
void NotificationBloc::onFrame(const SocketEvent& frame)
{
    std::optional<NotificationPush> push = notificationPushIn(frame);
    if (!push)
        return;
    if (push->notification)
        add(NewNotificationReceivedEvent(std::move(*push->notification)));
    else
        add(RefreshUnreadCountEvent{});
}

QCoro::Task<> NotificationBloc::onLoad(LoadNotificationsEvent)
{
    const quint64 generation = m_generation;
    // Only a list the server gave stays on screen while it is loaded again, and after a failure.
    const bool wasLoaded = loaded() && loaded()->fetched;
    if (!wasLoaded)
        emit(NotificationLoading{unreadCountOf(state())});
    try {
        QList<AppNotification> list = co_await m_usecase->getNotifications();
        if (generation != m_generation)
            co_return;
        m_reloadOnReturn = false;
        // Counted before the list is moved into the state, as a moved-from list could no longer be
        // counted.
        const qint64 unread = countUnread(list);
        emit(NotificationLoaded{std::move(list), unread});
    } catch (...) {
        if (generation != m_generation)
            co_return;
        m_reloadOnReturn = true;
        // The count is read from the state as it is now, not as it was when the load began, so a
        // refresh or push that arrived during the load still counts.
        if (!wasLoaded)
            emit(NotificationError{currentFailureText(), unreadCountOf(state())});
    }
}

// Each action applies its own change to the list as it is when the server answered, so
// overlapping actions and notifications pushed meanwhile are all kept.
void NotificationBloc::applyToCurrent(const Change& change)
{
    // Looked up after the server's answer: a load begun meanwhile may have replaced the list with
    // the loading state, and then there is nothing to change.
    const NotificationLoaded* current = loaded();
    if (!current)
        return;
    QList<AppNotification> list;
    list.reserve(current->notifications.size());
    for (const AppNotification& item : current->notifications) {
        // An empty result removes the item; otherwise the returned copy takes its place, so the
        // order stays.
        if (std::optional<AppNotification> kept = change(item))
            list.append(std::move(*kept));
    }
    const qint64 unread = countUnread(list);
    emit(current->copyWith(std::move(list), unread));
}

// Both functions are taken by value: they live in the coroutine's frame and stay valid until the
// answer arrives. Since the change is applied only after success, a failure has nothing to undo.
QCoro::Task<> NotificationBloc::callThenApply(std::function<QCoro::Task<>()> call, Change change)
{
    const quint64 generation = m_generation;
    try {
        co_await call();
    } catch (...) {
        qCWarning(lcAccount).noquote() << "A notification action failed, the list stays as it was:"
                                       << currentExceptionText();
        co_return;
    }
    if (generation != m_generation)
        co_return;
    applyToCurrent(change);
}

// The ids are captured before the request starts. With 1 and 2 listed and 3 pushed while the call
// runs, 1 and 2 become read, 3 stays unread and the count is 1.
QCoro::Task<> NotificationBloc::onMarkAllRead(MarkAllReadEvent)
{
    const NotificationLoaded* current = loaded();
    if (!current)
        co_return;
    // Bound before the await: g++ 12 destroys temporaries inside a co_await expression twice.
    auto action = callThenApply([usecase = m_usecase] { return usecase->markAllRead(); },
                                [marked = idsOf(current->notifications)](const AppNotification& item) {
                                    return std::optional(marked.contains(item.id()) ? item.copyWith(true) : item);
                                });
    co_await std::move(action);
}

QCoro::Task<> NotificationBloc::onMarkOneRead(MarkOneReadEvent event)
{
    // With no list loaded, no request is sent at all.
    if (!loaded())
        co_return;
    const qint64 id = event.id;
    auto action = callThenApply(
        [usecase = m_usecase, id] { return usecase->markOneRead(id); },
        [id](const AppNotification& item) { return std::optional(item.id() == id ? item.copyWith(true) : item); });
    co_await std::move(action);
}

QCoro::Task<> NotificationBloc::onDeleteOne(DeleteOneNotificationEvent event)
{
    if (!loaded())
        co_return;
    const qint64 id = event.id;
    auto action = callThenApply([usecase = m_usecase, id] { return usecase->deleteOne(id); },
                                [id](const AppNotification& item) -> std::optional<AppNotification> {
                                    if (item.id() == id)
                                        return std::nullopt;
                                    return item;
                                });
    co_await std::move(action);
}

// Removes only the ids listed at the start, so a notification pushed during the call remains as
// the list's sole entry.
QCoro::Task<> NotificationBloc::onDeleteAll(DeleteAllNotificationsEvent)
{
    const NotificationLoaded* current = loaded();
    if (!current)
        co_return;
    auto action = callThenApply(
        [usecase = m_usecase] { return usecase->deleteAll(); },
        [deleted = idsOf(current->notifications)](const AppNotification& item) -> std::optional<AppNotification> {
            if (deleted.contains(item.id()))
                return std::nullopt;
            return item;
        });
    co_await std::move(action);
}

// Replaces the count and keeps the kind of state shown. Only from the initial state does it make a
// loaded one, with an empty list marked as not fetched, so the next onLoad() still shows loading.
QCoro::Task<> NotificationBloc::onRefreshUnreadCount(RefreshUnreadCountEvent)
{
    const quint64 generation = m_generation;
    qint64 count = 0;
    try {
        count = co_await m_usecase->getUnreadCount();
    } catch (...) {
        qCWarning(lcAccount).noquote() << "A notification action failed, the list stays as it was:"
                                       << currentExceptionText();
        co_return;
    }
    if (generation != m_generation)
        co_return;
    // The count is taken as the server says, not reconciled with the list. A failed or running
    // load keeps saying so.
    if (const NotificationLoaded* current = loaded())
        emit(current->copyWith(std::nullopt, count));
    else if (const auto* error = std::get_if<NotificationError>(&state()))
        emit(NotificationError{error->message, count});
    else if (std::holds_alternative<NotificationLoading>(state()))
        emit(NotificationLoading{count});
    else
        emit(NotificationLoaded{{}, count, false});
}

QCoro::Task<> NotificationBloc::onNewNotification(NewNotificationReceivedEvent event)
{
    const AppNotification& item = event.notification;
    if (const NotificationLoaded* current = loaded()) {
        for (const AppNotification& existing : current->notifications) {
            // A notification already listed changes neither the list nor the count, so a repeated
            // push is not counted twice.
            if (existing.id() == item.id())
                co_return;
        }
        QList<AppNotification> list;
        list.reserve(current->notifications.size() + 1);
        list.append(item);
        list.append(current->notifications);
        // One is added to the held count instead of counting the list, which may hold fewer items
        // than the server counted: an empty list with a count of 5 becomes one item and 6.
        emit(current->copyWith(std::move(list), current->unreadCount + 1));
    } else {
        emit(NotificationLoaded{{item}, unreadCountOf(state()) + 1, false});
    }
    co_return;
}

}  // namespace zelmo
