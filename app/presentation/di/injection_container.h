#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zelmo {

class ApiDataSource;
class HttpClient;

namespace di {

// Fills the service locator: opens the local store (a failure propagates and nothing is
// registered), registers it, then every long-lived object and every factory of the client.
// Awaited once at start-up.
QCoro::Task<> init();
// The store's file in the platform's databases directory.
QString storeFile();

// A REST client over `client`, keeping the sign-in and naming the device as the platform does.
std::shared_ptr<ApiDataSource> apiDataSourceOver(std::shared_ptr<HttpClient> client);

// The registrations after the store, without opening it (tests use an already opened store).
void registerAll();
// Drops the process-wide store's handle, so the next init() opens the file of the platform's
// databases directory as it is then (tests switch folders this way).
void closeStoreForTesting();

}  // namespace di

}  // namespace zelmo
