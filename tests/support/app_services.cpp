/*
 * Start first closes the store and empties the locator, so nothing an earlier case registered
 * carries over.
 */
#include "support/app_services.h"

#include "core/di/service_locator.h"
#include "presentation/di/injection_container.h"
#include "support/await_task.h"

namespace zelmo::test {

void startAppServices()
{
    di::closeStoreForTesting();
    sl().reset();
    awaitTask(di::init());
}

void stopAppServices()
{
    sl().reset();
    di::closeStoreForTesting();
}

}  // namespace zelmo::test
