#pragma once

#include <memory>

namespace zelmo {

class Preferences;
class SecureStorage;
class SqliteAccess;

// Where this installation's Signal state is kept: the identity in secure storage, the keys
// database in the databases directory, and the device row id the server gave in the preferences.
struct SignalStorage {
    std::shared_ptr<SecureStorage> secrets;
    std::shared_ptr<SqliteAccess> files;
    std::shared_ptr<Preferences> preferences;
};

}  // namespace zelmo
