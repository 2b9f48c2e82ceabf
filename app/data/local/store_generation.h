#pragma once

#include <QtGlobal>

#include <optional>

namespace zelmo {

// The store's session a writer began under, and the store's change mark at that moment.
// Store::clearAll (sign-out, another account) starts the next session; a writer takes
// the generation when its work starts (before its request leaves) and hands it to each write, and
// the store refuses, and logs, a write of an earlier session: an answer that comes after a
// sign-out never reaches the next account's store. A write that names no session is one begun at
// its call with nothing awaited before it; the store takes those only until its first clearing,
// so a writer that forgot its generation fails loudly from the first sign-out on.
//
// The mark tells a copy of the server's asked for at that moment from later live changes: a page
// or answer does not take back what changed live after it was asked for (see
// LocalDatabase::keepLiveChanges).
struct StoreGeneration {
    std::optional<quint64> value;
    std::optional<quint64> askedAt;
    // The same session, whenever within it the work began.
    bool operator==(const StoreGeneration& o) const { return value == o.value; }
};

// What every part of the store answers alike (chat_store.h, message_store.h, point_store.h,
// sync_meta_store.h): the parts are one store over one connection, so they share one session and
// one change mark. LocalDatabase is every part at once.
class StorePart {
public:
    // The current session of the store, and the change mark now.
    virtual StoreGeneration generation() const = 0;
    // Moves on with each stored server copy of a chat, each removal and read of a chat and each live
    // change of a message: a copy asked for at a mark does not take back what changed after it.
    virtual quint64 changeMark() const = 0;
    virtual bool isOpen() const = 0;

protected:
    ~StorePart() = default;
};

}  // namespace zelmo
