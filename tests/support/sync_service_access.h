#pragma once
// The sync service's private reading rules, for the tests and fuzzers that check them directly.

#include "data/datasources/sync_answer.h"
#include "data/sync/sync_service.h"

namespace zelmo {

class SyncServiceTestAccess {
public:
    static QString messagePreview(const Message& message) { return SyncService::messagePreview(message); }
    static std::optional<qint64> parseInt(const Json& value) { return SyncService::parseInt(value); }
    // Whether a moved sync point waits for its delayed write.
    static bool syncPointWriteDue(const SyncService& sync) { return sync.m_syncPointWrite != nullptr; }
    // Live messages waiting for their batch, or events held behind a sync.
    static bool foldWaits(const SyncService& sync)
    {
        return !sync.m_waitingMessages.empty() || !sync.m_heldEvents.empty();
    }
    // Syncs under way (live events wait for them).
    static int syncsRunning(const SyncService& sync) { return sync.m_point.syncsRunning(); }
    // No sync runs and no daily list is being read.
    static bool settled(const SyncService& sync)
    {
        return sync.m_point.syncsRunning() == 0 && sync.m_dailyListsReading == 0;
    }
    // Folds a sync answer into the store as the sign-in sync does once it has the answer; true
    // when every element was applied.
    static QCoro::Task<bool> applySyncData(SyncService& sync, QByteArray body)
    {
        return sync.applySyncData(std::move(body), sync.m_session);
    }
};

}  // namespace zelmo
