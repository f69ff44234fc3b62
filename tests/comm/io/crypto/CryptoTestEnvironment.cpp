// The comm providers of this program (the thread harness and the crypto
// executor's queues need them).
#include "tests/support/comm/CommTestEnvironment.h"

namespace crypto_test_environment {

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new qvtest::CommTestEnvironment);

} // namespace crypto_test_environment
