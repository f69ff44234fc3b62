// Fakes of the communication platform's provider factories, each registering
// its initialiser during static initialisation as that platform's factories do:
// the initialiser registers the factory's shutdown function, opens the
// factory's singleton and answers eNotInitialized when no instance exists.
// Beside them stand fakes of the runtime's own initialisers (orders 1, 3, 3).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Init/QvRuntimeInit.h"
#include "runtime/Shared/Init/RuntimeInitializersStore.h"
#include "tests/support/QvTestLog.h"

namespace {

// Function-local static, so the list is built on first use whatever order this file's globals are
// constructed in. Every fake initialiser and shutdown function appends one entry, and
// printCallsAndExit prints them for EXPECT_EXIT to match.
std::vector<std::string>& calls()
{
    static std::vector<std::string> list;
    return list;
}

struct Provider
{
};

// The process-wide holder of one provider, created on first open.
class SingletonContainer
{
public:
    // Creates an instance only when none exists and failCreation is false, so a second open reuses
    // the first instance. When no instance results it logs at level 3 and returns false, for
    // example on the first open after failCreation is set.
    bool open()
    {
        if (!_instance && !failCreation) _instance = std::make_unique<Provider>();
        if (!_instance) {
            QvDebug::logMessage(3, nullptr, nullptr,
                                u"SingletonContainer::open: failed to create a new singleton instance");
        }
        return _instance != nullptr;
    }
    // Counts a close only when an instance existed, so a second close leaves closes unchanged; the
    // first test expects exactly 1 for factory 11.
    void close()
    {
        if (_instance) ++closes;
        _instance.reset();
    }
    bool hasInstance() const { return _instance != nullptr; }

    // Set by the second test on factory 13 before the initialisers run.
    bool failCreation = false;
    int closes = 0;

private:
    std::unique_ptr<Provider> _instance;
};

// Each Order value is a distinct class with its own container, initialiser and shutdown function.
// The constructor of each global below registers initialize under Order during static
// initialisation.
template <int Order>
class ProviderFactory
{
public:
    ProviderFactory() { QvRuntimeInit::registerInitializer(Order, &initialize); }

    // One container per Order, shared by initialize, shutdown and the test bodies.
    static SingletonContainer& container()
    {
        static SingletonContainer singleton;
        return singleton;
    }

private:
    // Registers shutdown before opening, so a factory whose open fails still gets its shutdown
    // run; the second test expects "shutdown 13" after "init 13" failed.
    static QvResult initialize()
    {
        calls().push_back("init " + std::to_string(Order));
        QvRuntimeInit::registerShutdown(&shutdown);
        return QvResult(container().open() ? QvError::eNoError : QvError::eNotInitialized);
    }
    static QvResult shutdown()
    {
        calls().push_back("shutdown " + std::to_string(Order));
        container().close();
        return QvResult(QvError::eNoError);
    }
};

// TimeProviderFactory, QueuesProviderFactory, ExecutionProviderFactory,
// SchedulingProviderFactory, PooledThreadingProviderFactory, DisabledAsyncProviderFactory.
ProviderFactory<11> gTimeProviderFactory;
// Orders 11 to 16 lie above the runtime fakes' 1 and 3, so the expected output lists every "init"
// after "runtime 32".
ProviderFactory<12> gQueuesProviderFactory;
ProviderFactory<13> gExecutionProviderFactory;
ProviderFactory<14> gSchedulingProviderFactory;
ProviderFactory<15> gPooledThreadingProviderFactory;
ProviderFactory<16> gDisabledAsyncProviderFactory;

// Tag only tells the entries apart; 31 and 32 are both registered at order 3.
template <int Tag>
QvResult runtimeInitializer()
{
    calls().push_back("runtime " + std::to_string(Tag));
    return QvResult(QvError::eNoError);
}

// The runtime's own: TLS utilities (1), process manager (3), then the global pool (3).
const int gRuntimeRegistrations = [] {
    // Registered out of order: the order-1 initialiser comes last here yet is expected first,
    // while 31 precedes 32 because they share order 3 and keep their registration order. None of
    // them registers a shutdown, so no "runtime" entry follows the run.
    QvRuntimeInit::registerInitializer(3, &runtimeInitializer<31>);
    QvRuntimeInit::registerInitializer(3, &runtimeInitializer<32>);
    QvRuntimeInit::registerInitializer(1, &runtimeInitializer<1>);
    return 0;
}();

// Flushes stderr and leaves with _Exit, which skips static destructors and atexit handlers. Exit
// codes 1 to 3 mark the check that failed; only 0 satisfies the test.
void printCallsAndExit(int code)
{
    for (const std::string& call : calls()) std::fprintf(stderr, "%s\n", call.c_str());
    std::fflush(stderr);
    std::_Exit(code);
}

// The body runs in a death-test child, so the process-wide store and containers start untouched
// there.
TEST(ProviderFactoryInitializersDeathTest, FactoriesStartAfterTheRuntimeAndStopInReverse)
{
    EXPECT_EXIT(
        {
            RuntimeInitializersStore& store = RuntimeInitializersStore::getInstance();
            store.runInitializers();
            if (store.getResult().getCode() != QvError::eNoError) printCallsAndExit(1);
            if (!ProviderFactory<11>::container().hasInstance() || !ProviderFactory<16>::container().hasInstance()) {
                printCallsAndExit(2);
            }
            store.runShutdown();
            if (ProviderFactory<11>::container().closes != 1 || ProviderFactory<16>::container().hasInstance()) {
                // After shutdown, factory 11 must have closed exactly once and factory 16 must
                // hold no instance.
                printCallsAndExit(3);
            }
            printCallsAndExit(0);
        },
        ::testing::ExitedWithCode(0),
        "runtime 1\nruntime 31\nruntime 32\ninit 11\ninit 12\ninit 13\ninit 14\ninit 15\ninit 16\n"
        "shutdown 16\nshutdown 15\nshutdown 14\nshutdown 13\nshutdown 12\nshutdown 11\n");
}

// Factory 13 fails to open, so the run stops there with eNotInitialized and factories 14 to 16
// never start. Only the three shutdowns registered so far run, newest first.
TEST(ProviderFactoryInitializersDeathTest, AFactoryWithoutInstanceStopsTheRun)
{
    EXPECT_EXIT(
        {
            QvTestLog log;
            ProviderFactory<13>::container().failCreation = true;
            RuntimeInitializersStore& store = RuntimeInitializersStore::getInstance();
            store.runInitializers();
            if (store.getResult().getCode() != QvError::eNotInitialized) printCallsAndExit(1);
            if (log.count(u"SingletonContainer::open: failed to create a new singleton instance") != 1) {
                printCallsAndExit(2);
            }
            store.runShutdown();
            printCallsAndExit(0);
        },
        ::testing::ExitedWithCode(0),
        "runtime 1\nruntime 31\nruntime 32\ninit 11\ninit 12\ninit 13\n"
        "shutdown 13\nshutdown 12\nshutdown 11\n");
}

} // namespace
