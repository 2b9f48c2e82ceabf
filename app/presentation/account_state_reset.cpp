/*
 * Keeps a process-wide list of callbacks and runs them in the order they were added, logging a
 * failure and going on with the next.
 */
#include "presentation/account_state_reset.h"

#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"

#include <QDebug>

#include <vector>

namespace zelmo {

namespace {
std::vector<std::function<void()>>& resets()
{
    static std::vector<std::function<void()>> list;
    return list;
}
}  // namespace

void addAccountStateReset(std::function<void()> reset)
{
    resets().push_back(std::move(reset));
}

void resetAccountState()
{
    // Looping over the list itself would break when push_back reallocates it; a reset added during
    // the run waits for the next call.
    const auto list = resets();  // a reset may register further ones
    for (const auto& reset : list) {
        try {
            reset();
        } catch (...) {
            qCWarning(lcShell).noquote() << "Resetting account state failed:" << currentExceptionText();
        }
    }
}

}  // namespace zelmo
