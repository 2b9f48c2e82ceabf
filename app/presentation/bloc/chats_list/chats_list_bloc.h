#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/chat.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace zelmo {

class LocalDatabase;
class SyncService;

struct ChatsListEvent {
    virtual ~ChatsListEvent() = default;
};
// Read the stored list and follow the store from then on.
struct LoadChatsEvent : ChatsListEvent {};
// Ask the server for changes; the store's channel brings the result.
struct RefreshChatsEvent : ChatsListEvent {};

struct ChatsListInitial {};
struct ChatsListLoading {};  // nothing stored and no sync finished yet
struct ChatsListLoaded {
    QList<Chat> chats;  // in the store's order
};
struct ChatsListError {
    QString message;
};

using ChatsListState = std::variant<ChatsListInitial, ChatsListLoading, ChatsListLoaded, ChatsListError>;

// The signed-in user's chats as the local store holds them. It never asks the server for the
// list: a refresh only runs the sync service, whose writes reach the list through the store.
class ChatsListBloc : public Bloc<ChatsListEvent, ChatsListState> {
public:
    using ForceSync = std::function<QCoro::Task<>()>;

    ChatsListBloc(LocalDatabase& store, std::shared_ptr<SyncService> sync);
    // Tests pass their own refresh.
    ChatsListBloc(LocalDatabase& store, ForceSync forceSync);

    // Process-wide refresh requests (no payload, no replay): every open chats page turns each
    // one into a RefreshChatsEvent of its own container; with no page open nothing happens.
    static void triggerRefresh();
    static Broadcast<Unit>& refreshStream();

protected:
    void onClose() override;

private:
    struct _ChatsDbUpdatedEvent : ChatsListEvent {
        explicit _ChatsDbUpdatedEvent(QList<Chat> list) : chats(std::move(list)) {}
        QList<Chat> chats;
    };

    QCoro::Task<> onLoadChats(LoadChatsEvent event);
    QCoro::Task<> onRefreshChats(RefreshChatsEvent event);
    QCoro::Task<> onDbUpdated(_ChatsDbUpdatedEvent event);

    LocalDatabase& m_store;
    ForceSync m_forceSync;
    Subscription m_chatsSubscription;
    // Each load takes a number; only the newest load may emit and subscribe.
    quint64 m_loadGeneration = 0;
};

}  // namespace zelmo
