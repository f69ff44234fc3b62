// The comm providers of this program (the thread harness needs them).
#include "tests/support/comm/CommTestEnvironment.h"

namespace rpc_transport_test_environment {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace rpc_transport_test_environment
