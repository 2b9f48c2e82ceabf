#pragma once

#include "data/datasources/signal/persistent_signal_store.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace zelmo::test {

// A clean installation: fake keychain and preferences, a private temporary databases directory.
class SignalFixture : public ::testing::Test {
protected:
    void TearDown() override { awaitTask(PersistentSignalStore::wipe(platform.signalStorage())); }

    std::shared_ptr<PersistentSignalStore> open()
    {
        return awaitTask(PersistentSignalStore::open(platform.signalStorage()));
    }

    FakePlatform platform;
};

}  // namespace zelmo::test
