#pragma once

#include "core/intl/composite_message_lookup.h"
#include "core/intl/locale_names.h"

#include <gtest/gtest.h>

namespace zelmo::test {

// Starts each test from the state before any locale was loaded: an uninitialised lookup and
// no current locale. Built catalogues stay, as they do in the program.
class IntlStateTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        intl::messageLookup() = intl::CompositeMessageLookup{};
        intl::setCurrentLocale(QString());
    }
};

}  // namespace zelmo::test
