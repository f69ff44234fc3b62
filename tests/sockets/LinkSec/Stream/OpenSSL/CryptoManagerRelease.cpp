// Releases the process's crypto library manager when the tests are done,
// while the main thread's logging state still exists: the manager logs when
// it goes, and at static destruction that state is already gone.

#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"

#include <gtest/gtest.h>

namespace {

class CryptoManagerRelease : public ::testing::Environment
{
public:
    void TearDown() override { brqcrypto::openssl::LibraryMgr::exchangeInstanceForTesting(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const gRelease =
    ::testing::AddGlobalTestEnvironment(new CryptoManagerRelease);

} // namespace
