#include "presentation/bloc/chats_list/chats_list_bloc.h"

#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "data/local/chat_store.h"
#include "data/local/sync_meta_store.h"
#include "data/sync/sync_service.h"
#include "presentation/failure_text.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "texts/l10n/app_localizations.h"

#include <QCoro/QCoroTimer>

namespace zelmo {

namespace {
// More rows than a tall window shows, and a frame for them to be painted.
constexpr qsizetype kFirstScreen = 40;
constexpr std::chrono::milliseconds kFrame{16};
}  // namespace

ChatsListBloc::ChatsListBloc(ChatStore& store, SyncMetaStore& syncMeta, std::shared_ptr<SyncService> sync)
    : ChatsListBloc(store, syncMeta, ForceSync([sync] { return sync->forceSync(); }), sync.get())
{
}

ChatsListBloc::ChatsListBloc(ChatStore& store, SyncMetaStore& syncMeta, ForceSync forceSync, SyncService* notices)
    : Bloc(ChatsListInitial{}), m_store(store), m_syncMeta(syncMeta), m_forceSync(std::move(forceSync))
{
    on<LoadChatsEvent>(&ChatsListBloc::onLoadChats);
    on<RefreshChatsEvent>(&ChatsListBloc::onRefreshChats);
    if (!notices)
        return;
    // The list is where a sync's progress shows: a disk that stops the sync is told there while it lasts.
    m_storageFull = notices->storageFull();
    m_storageFullSubscription = notices->storageFullChanges().listen([this](bool full) {
        if (isClosed() || full == m_storageFull)
            return;
        m_storageFull = full;
        m_storageFullChanges.publish(full);
    });
    // The chat is gone from the list: the list is where the user hears what went with it.
    m_ownTextLostSubscription = notices->ownTextLostNotices().listen([this](const ChatStore::RemovedChat& removed) {
        if (isClosed() || !removed.row)
            return;
        const QString chat = chatDisplayTitle(*removed.row);
        const AppLocalizations& texts = AppLocalizations::current();
        m_notices.publish(removed.unsent > 0 ? texts.chatGoneWithUnsent(removed.unsent, chat)
                                             : texts.chatGoneWithDraft(chat));
    });
}

Broadcast<Unit>& ChatsListBloc::refreshStream()
{
    // Created on first use and kept for the process (listeners may outlive static teardown).
    static auto* channel = new Broadcast<Unit>();
    return *channel;
}

void ChatsListBloc::triggerRefresh()
{
    refreshStream().publish(Unit{});
}

void ChatsListBloc::onClose()
{
    m_chatsSubscription.cancel();
    m_storageFullSubscription.cancel();
    m_ownTextLostSubscription.cancel();
}

QCoro::Task<> ChatsListBloc::onLoadChats(LoadChatsEvent)
{
    const quint64 generation = ++m_loadGeneration;
    // A failing read propagates: the state stays and no subscription is made.
    // A long list shows its first screen before the rest is read; the rest comes a frame later.
    auto readFirst = m_store.getFirstChatRows(kFirstScreen);
    QList<ChatRow> first = co_await std::move(readFirst);
    if (first.size() == kFirstScreen) {
        const bool syncedFirst = m_syncMeta.hasSyncPoint();
        if (generation != m_loadGeneration || isClosed())
            co_return;
        m_count = first.size();
        m_synced = syncedFirst;
        // The rest is read once the first screen has reached the listeners and a frame has
        // passed for it to be painted: a busy start-up takes longer than a frame to hand it on.
        auto delivered = std::make_shared<Completer<bool>>();
        Subscription once = listen([delivered](const ChatsListState&) { delivered->complete(true); });
        QList<qint64> order;
        order.reserve(first.size());
        for (const ChatRow& row : std::as_const(first))
            order.push_back(row.id());
        emit(ChatsListLoaded{ChatListUpdate{.whole = true,
                                            .order = std::move(order),
                                            .rows = std::move(first),
                                            .changes = {},
                                            .rowsComplete = false},
                             m_count, syncedFirst});
        auto handedOn = delivered->future();
        co_await std::move(handedOn);
        once.cancel();
        auto frame = QCoro::sleepFor(kFrame);
        co_await std::move(frame);
        if (generation != m_loadGeneration || isClosed())
            co_return;
    }
    QList<qint64> chats = co_await m_store.getChatOrder();
    // An empty store that has synced before is a user without chats, not a sync still to come.
    const bool synced = (co_await m_syncMeta.getSyncMeta()).has_value();
    // A newer load started while this one read: it alone emits and follows the store.
    if (generation != m_loadGeneration || isClosed())
        co_return;
    m_count = chats.size();
    m_synced = synced;
    if (chats.isEmpty() && !synced)
        emit(ChatsListLoading{});
    else
        emit(ChatsListLoaded{
            ChatListUpdate{.whole = true, .order = std::move(chats), .rows = {}, .changes = {}, .rowsComplete = false},
            m_count, synced});
    // The store's moves apply to the list just read: cancel and subscribe with no suspension
    // since the read, so no move is missed and two overlapping loads never leave two subscriptions.
    m_chatsSubscription.cancel();
    // The store delivers from its own publication on the event loop, never inside a write: the
    // update becomes a state there, with no loop turn of its own as an event would take.
    m_chatsSubscription = m_store.chatListUpdates().listen([this](const ChatListUpdate& update) {
        if (!isClosed())
            onDbUpdated(update);
    });
}

QCoro::Task<> ChatsListBloc::onRefreshChats(RefreshChatsEvent)
{
    try {
        co_await m_forceSync();
    } catch (...) {
        emit(ChatsListError{currentFailureText()});
    }
}

QList<ChatRow> ChatsListBloc::readRows(const QList<qint64>& chatIds) const
{
    return m_store.readChatRows(chatIds);
}

void ChatsListBloc::onDbUpdated(ChatListUpdate update)
{
    if (update.whole) {
        m_count = update.order.size();
    } else {
        for (const ChatListChange& change : update.changes)
            m_count += (change.to >= 0 ? 1 : 0) - (change.from >= 0 ? 1 : 0);
    }
    // A finished sync stores its point and publishes an update, with no moves when it wrote no
    // chat; a cleared store publishes its empty list.
    m_synced = m_syncMeta.hasSyncPoint();
    // Runs from the store's publication: the list follows it in the same turn.
    emitNow(ChatsListLoaded{std::move(update), m_count, m_synced});
}

}  // namespace zelmo
