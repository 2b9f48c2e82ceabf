#pragma once

#include "core/stream/broadcast.h"
#include "data/local/store_generation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zelmo {

// What the store keeps beside chats, messages and points: the sync metadata (the sync point
// among it) and the wallet's balance (LocalDatabase keeps them; see local_database.h for what
// the whole store holds to).
class SyncMetaStore : public virtual StorePart {
public:
    // Change channel (available before init). Subscribe after reading: there is no replay.
    virtual Broadcast<qint64>& balanceStream() = 0;
    virtual QCoro::Task<qint64> getBalance() = 0;
    virtual QCoro::Task<> updateBalance(qint64 balance, StoreGeneration generation = {}) = 0;

    // Sync metadata: getSyncMeta reads the sync point's key; writing it tells the chat list's
    // listeners (an update without moves), who show whether a sync has finished.
    static QString syncPointKey();
    virtual QCoro::Task<std::optional<QString>> getSyncMeta() = 0;
    // Another key's value (none: not stored).
    virtual QCoro::Task<std::optional<QString>> readSyncMeta(QString key) = 0;
    // Whether the sync point is stored (a sync has finished), read at once.
    virtual bool hasSyncPoint() = 0;
    virtual QCoro::Task<> setSyncMeta(QString key, QString value, StoreGeneration generation = {}) = 0;
    // The sync point moved on by live events: written without a chat-list publication, since it
    // moves while messages stream in and changes nothing the list shows.
    virtual QCoro::Task<> moveSyncPoint(QString value, StoreGeneration generation = {}) = 0;

protected:
    ~SyncMetaStore() = default;
};

}  // namespace zelmo
