#include <gtest/gtest.h>

#include "tests/support/comm/CommTestEnvironment.h"

// The comm providers (the pooled threading provider among them) that the
// agent and adaptor tests need, opened once for the program.
namespace {
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);
}
