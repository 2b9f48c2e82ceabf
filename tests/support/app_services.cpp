#include "support/app_services.h"

#include "core/di/service_locator.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/sqlite_access.h"
#include "data/local/local_database.h"
#include "presentation/di/injection_container.h"
#include "support/await_task.h"

#include <memory>

namespace zelmo::test {

void startAppServices()
{
    LocalDatabase::instance().closeForTesting();
    awaitTask(LocalDatabase::instance().init(PluginRegistry::instance().get<SqliteAccess>()->databasesPath()));
    sl().reset();
    // The store outlives the locator: it is the process's own.
    sl().registerSingleton<LocalDatabase>(
        std::shared_ptr<LocalDatabase>(&LocalDatabase::instance(), [](LocalDatabase*) {}));
    di::registerAll();
}

void stopAppServices()
{
    sl().reset();
    LocalDatabase::instance().closeForTesting();
}

}  // namespace zelmo::test
