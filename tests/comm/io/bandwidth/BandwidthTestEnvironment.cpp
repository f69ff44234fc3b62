// The comm providers of this program (the thread harness needs them).
#include "tests/support/comm/CommTestEnvironment.h"

namespace io_bandwidth_test_environment {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace io_bandwidth_test_environment
