#pragma once

namespace zelmo::test {

// Opens the process-wide store in the test's directory and makes the application's registrations
// over it, as start-up does. The platform fakes must be registered first.
void startAppServices();
// Drops the registrations, then closes the store.
void stopAppServices();

}  // namespace zelmo::test
