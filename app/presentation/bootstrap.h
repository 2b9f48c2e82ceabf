#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace zelmo {

// Why the local store could not be opened, as start-up tells the user.
struct StoreFailure {
    QString reason;  // a sentence in the user's language
    QString path;    // the store's file
    // Set when the file is damaged: where starting again with an empty store moves it.
    std::optional<QString> asidePath;
};

// The start-up sequence, one function per step so that the order can be checked.
struct StartupSteps {
    std::function<QCoro::Task<>()> initBackend;    // push and analytics back-end
    std::function<QCoro::Task<>()> initAnalytics;  // skipped when the back-end failed
    std::function<QCoro::Task<>()> initLocator;    // opens the local store, then registers everything
    // Not awaited: at a first start the chat list is asked for while the window is built.
    std::function<void()> fetchChatListAhead;
    std::function<QCoro::Task<>()> initLocale;   // restores the UI language
    std::function<void()> startMapCacheCleanup;  // not awaited
    std::function<std::optional<QString>()> initialLink;
    std::function<void(std::optional<QString> initialLink)> runApp;
    // Not awaited: once the application is built and its first screen has settled, the store's
    // pages are checked when the check is due, on a worker that holds nothing the user waits for.
    // Damage found is offered at the next start.
    std::function<void()> checkStore;
    // The store could not be opened: nothing else can work, so the client says so and ends,
    // or, for a damaged file, may start again with an empty store.
    std::function<void(StoreFailure failure)> storeFailed;
    // The store's file, named by a failure to open it.
    std::function<QString()> storeFile;
};

// Runs the steps in order; false when the service locator (the local store) could not be set up.
QCoro::Task<bool> bootstrap(StartupSteps steps);
// The steps from opening the store on: starting again after a damaged file was moved aside.
QCoro::Task<bool> startFromStore(StartupSteps steps);

}  // namespace zelmo
