// The comm providers of this program (the thread harness needs them).
#include "tests/support/comm/CommTestEnvironment.h"

namespace jinet_test_environment {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace jinet_test_environment
