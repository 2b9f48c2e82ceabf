#pragma once

#include "data/datasources/signal/persistent_signal_store.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace zelmo::test {

// A clean installation: fake keychain and preferences, a private temporary databases directory.
// Wiping at the end also drops the process-wide SignalService for the next test.
class SignalFixture : public ::testing::Test {
protected:
    void TearDown() override { awaitTask(PersistentSignalStore::wipe()); }

    std::shared_ptr<PersistentSignalStore> open() { return awaitTask(PersistentSignalStore::open()); }

    FakePlatform platform;
};

}  // namespace zelmo::test
