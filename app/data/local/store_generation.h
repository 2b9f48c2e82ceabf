#pragma once

#include <QtGlobal>

#include <optional>

namespace zelmo {

// The store's session a writer began under. LocalDatabase::clearAll (sign-out, another account)
// starts the next one; a writer takes the generation when its work starts (before its request
// leaves) and hands it to each write, and the store refuses, and logs, a write of an earlier one:
// an answer that comes after a sign-out never reaches the next account's store. A default one
// stands for a write begun at its call, with nothing awaited before it.
struct StoreGeneration {
    std::optional<quint64> value;
    bool operator==(const StoreGeneration&) const = default;
};

}  // namespace zelmo
