#pragma once

#include <signal/signal_protocol.h>

namespace zelmo {

class PersistentSignalStore;

// A callback failure that is ours (database, secure storage), not the library's; below
// SG_ERR_MINIMUM so it cannot be mistaken for one of the library's codes.
constexpr int kSignalStoreFailure = SG_ERR_MINIMUM - 1;

// Points the session, pre-key, signed pre-key and identity stores of the context at the store.
// No exception crosses into the library: a failing operation returns its code and the store
// keeps the exception for PersistentSignalStore::call to rethrow.
void installStoreCallbacks(signal_protocol_store_context* context, PersistentSignalStore* store);

}  // namespace zelmo
