// The comm providers for the thread harness that moves the platform clock.
#include <gtest/gtest.h>

#include "tests/support/comm/CommTestEnvironment.h"

namespace {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace
