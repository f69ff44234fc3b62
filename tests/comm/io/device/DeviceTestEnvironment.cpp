// The comm providers of this program (the thread harness and the queues need them).
#include "tests/support/comm/CommTestEnvironment.h"

namespace device_test_environment {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace device_test_environment
