#pragma once

#include "core/bloc/bloc.h"
#include "data/local/chat_list_update.h"
#include "domain/entities/chat.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <variant>

namespace zelmo {

class ChatStore;
class SyncMetaStore;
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
// Each loaded state carries what changed since the state before it, never a copy of the list:
// the whole list's order on a load (and when the store re-reads every chat), else the moves of
// the chats that changed with their rows. A listener that applies every state in order holds the
// store's order, and reads the rows it shows through readRows.
struct ChatsListLoaded {
    ChatListUpdate update;
    qsizetype count = 0;  // chats listed after the update
    // Whether a sync has finished: until then a chat without a last message may still get its
    // line from the sync, and is not known to have no messages.
    bool synced = true;
};
struct ChatsListError {
    QString message;
};

using ChatsListState = std::variant<ChatsListInitial, ChatsListLoading, ChatsListLoaded, ChatsListError>;

// The signed-in user's chats as the local store holds them, followed through the store's row
// moves. It never asks the server for the list: a refresh only runs the sync service, whose
// writes reach the list through the store.
class ChatsListBloc : public Bloc<ChatsListEvent, ChatsListState> {
public:
    using ForceSync = std::function<QCoro::Task<>()>;

    ChatsListBloc(ChatStore& store, SyncMetaStore& syncMeta, std::shared_ptr<SyncService> sync);
    // Tests pass their own refresh, and the sync service when they follow its notices.
    ChatsListBloc(ChatStore& store, SyncMetaStore& syncMeta, ForceSync forceSync, SyncService* notices = nullptr);

    // What the list tells once, beside its state: a chat the user is no longer in that went with
    // their unsent messages or draft.
    Broadcast<QString>& notices() { return m_notices; }
    // Whether the disk is full (a sync met it and no write went through since): the list says so
    // for as long as it lasts. Changes only.
    bool storageFull() const { return m_storageFull; }
    Broadcast<bool>& storageFullChanges() { return m_storageFullChanges; }

    // Process-wide refresh requests (no payload, no replay): every open chats page turns each
    // one into a RefreshChatsEvent of its own container; with no page open nothing happens.
    static void triggerRefresh();
    static Broadcast<Unit>& refreshStream();

    // The rows of these chats as the store holds them now (see ChatStore::readChatRows).
    QList<ChatRow> readRows(const QList<qint64>& chatIds) const;

protected:
    void onClose() override;

private:
    QCoro::Task<> onLoadChats(LoadChatsEvent event);
    QCoro::Task<> onRefreshChats(RefreshChatsEvent event);
    void onDbUpdated(ChatListUpdate update);

    ChatStore& m_store;
    SyncMetaStore& m_syncMeta;
    ForceSync m_forceSync;
    Subscription m_chatsSubscription;
    Subscription m_storageFullSubscription;
    Subscription m_ownTextLostSubscription;
    Broadcast<QString> m_notices;
    Broadcast<bool> m_storageFullChanges;
    bool m_storageFull = false;
    // Each load takes a number; only the newest load may emit and subscribe.
    quint64 m_loadGeneration = 0;
    qsizetype m_count = 0;  // chats in the list the last state leaves
    bool m_synced = false;
};

}  // namespace zelmo
