#pragma once

#include <functional>

namespace zelmo {

// The per-account state that outlives a session in process-wide containers (notifications,
// wallet) registers a reset here; sign-out runs them all so the next account starts empty.
void addAccountStateReset(std::function<void()> reset);
// Runs every registered reset; one that throws does not stop the others.
void resetAccountState();

}  // namespace zelmo
