// The comm providers of this program (thread services load a queues service).
#include "tests/support/comm/CommTestEnvironment.h"

namespace app_test_environment {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace app_test_environment
