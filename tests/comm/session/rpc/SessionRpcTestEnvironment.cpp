#include <gtest/gtest.h>

#include "tests/support/comm/CommTestEnvironment.h"

// The comm providers that the thread harness of the endpoint-session tests needs.
namespace {
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);
}
