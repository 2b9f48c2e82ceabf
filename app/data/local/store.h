#pragma once

#include "data/local/chat_store.h"
#include "data/local/message_store.h"
#include "data/local/point_store.h"
#include "data/local/sync_meta_store.h"

#include <QCoro/QCoroTask>

namespace zelmo {

// The whole store as its parts' users see it, for the few that use every part (the sync service);
// the rest take the narrowest part they use. LocalDatabase implements it (local_database.h).
class Store : public ChatStore, public MessageStore, public PointStore, public SyncMetaStore {
public:
    // How many writes have failed so far because the disk was full; unchanged over a piece of
    // work means it found room for everything it wrote.
    virtual unsigned long long diskFullFailures() const = 0;
    // Starts the next generation (writes begun before are refused from here) and puts a new file in
    // place of the old one, keeping only the server's clock offset; then publishes the empty chat
    // list, 0 and no favourites. A worker builds the new file (every write is refused meanwhile);
    // the old file is then moved aside and removed by a worker, which the task waits for: the
    // calling thread is held only to swap the files. When the new file or a move fails, the old
    // file stays the store's and this raises; a store closed meanwhile is left as it is.
    virtual QCoro::Task<> clearAll() = 0;

protected:
    ~Store() = default;
};

}  // namespace zelmo
