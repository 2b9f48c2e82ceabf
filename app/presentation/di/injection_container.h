#pragma once

#include <QCoro/QCoroTask>


namespace zelmo {

namespace di {

// Fills the service locator: opens the local store (a failure propagates and nothing is
// registered), registers it, then every long-lived object and every factory of the client.
// Awaited once at start-up.
QCoro::Task<> init();

// The registrations after the store, without opening it (tests use an already opened store).
void registerAll();

}  // namespace di

}  // namespace zelmo
