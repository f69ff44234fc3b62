/*
 * Opens the comm providers either through a GoogleTest environment or once per process for
 * programs without GoogleTest.
 */
#include "tests/support/comm/CommTestEnvironment.h"

#include <cstdlib>

#include "comm/app/ProviderRegistration.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"

namespace qvtest {

void CommTestEnvironment::SetUp()
{
    comm::registerProviderFactories();
    RuntimeInitializersStore::getInstance().runInitializers();
    ASSERT_TRUE(RuntimeInitializersStore::getInstance().getResult().succeeded());
}

void CommTestEnvironment::TearDown()
{
    RuntimeInitializersStore::getInstance().runShutdown();
}

void openCommProvidersOnce()
{
    // The static's initialiser runs once, even with concurrent first calls, and shutdown is tied
    // to process exit.
    static const bool opened = [] {
        comm::registerProviderFactories();
        RuntimeInitializersStore::getInstance().runInitializers();
        std::atexit([] { RuntimeInitializersStore::getInstance().runShutdown(); });
        return RuntimeInitializersStore::getInstance().getResult().succeeded();
    }();
    // Aborts because there is no test framework to report the failure.
    if (!opened) std::abort();
}

} // namespace qvtest
