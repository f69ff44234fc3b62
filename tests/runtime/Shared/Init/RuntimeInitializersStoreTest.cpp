/*
 * Tests RuntimeInitializersStore on its own. Initialisers run sorted by order and then by
 * registration, and a failing one stops the run and leaves its result in the store. Shutdown
 * functions run newest first, and their failures are logged. The store refuses a run after it has
 * been initialised or shut down. Each fixture test builds its own store, and free functions reach
 * it through gStore; gCalls records what ran, in order. A death test checks that order 0 raises a
 * contract violation through a replaced raise handler.
 */
#include "runtime/Shared/Init/RuntimeInitializersStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvContract.h"
#include "tests/support/QvTestLog.h"

namespace {

// Calls recorded by the functions below, in order.
std::vector<std::string> gCalls;
// Set in SetUp and cleared in TearDown; only registersItsShutdown reads it.
RuntimeInitializersStore* gStore = nullptr;

// Name is the entry pushed to gCalls, so each instantiation is told apart by one character.
template <char Name>
QvResult succeed()
{
    gCalls.push_back(std::string(1, Name));
    return QvResult(QvError::eNoError);
}

QvResult failWith2001()
{
    gCalls.push_back("fail");
    return QvResult(QvError::eSomeError, u"initialiser broke");
}

QvResult failingShutdown()
{
    gCalls.push_back("failing shutdown");
    return QvResult(QvError::eIOError, u"shutdown broke");
}

// Registers a shutdown from inside an initialiser, so a test can check that only initialisers that
// ran add shutdown functions.
QvResult registersItsShutdown()
{
    gCalls.push_back("registers");
    gStore->registerShutdown(&succeed<'s'>);
    return QvResult(QvError::eNoError);
}

class RuntimeInitializersStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        gStore = &store;
    }
    void TearDown() override { gStore = nullptr; }

    RuntimeInitializersStore store;
};

TEST_F(RuntimeInitializersStoreTest, InitialisersRunByOrderThenRegistration)
{
    store.registerInitializer(3, &succeed<'a'>);
    store.registerInitializer(3, &succeed<'b'>);
    // 0xFFFFFFFF, the largest uint32, sorts last. The null initialiser at order 2 adds no entry
    // and causes no failure.
    store.registerInitializer(0xFFFFFFFF, &succeed<'z'>);
    store.registerInitializer(1, &succeed<'c'>);
    store.registerInitializer(2, nullptr);
    store.registerInitializer(3, &succeed<'d'>);

    store.runInitializers();
    // c runs first at order 1, then a, b and d at order 3 in registration order, then z.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"c", "a", "b", "d", "z"}));
    EXPECT_EQ(store.getResult().getCode(), QvError::eNoError);
    EXPECT_EQ(std::u16string(store.getResult().getMessage()), u"");
}

TEST_F(RuntimeInitializersStoreTest, AFailureStopsTheRunAndIsKept)
{
    store.registerInitializer(5, &registersItsShutdown);
    store.registerInitializer(6, &failWith2001);
    store.registerInitializer(7, &succeed<'x'>);

    store.runInitializers();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"registers", "fail"}));
    const QvResult result = store.getResult();
    EXPECT_EQ(result.getCode(), QvError::eSomeError);
    const std::u16string message = result.getMessage();
    // The initialiser's message comes first, and the location of the error is appended after it.
    EXPECT_EQ(message.find(u"initialiser broke"), 0u);
    EXPECT_NE(message.find(u"\n\tError returned at "), std::u16string::npos);

    // The store counts as initialised: a second run only replaces the result,
    // and the initialiser after the failure never runs.
    gCalls.clear();
    // Registered after the first run; it never runs because the second run is refused with
    // eBadState.
    store.registerInitializer(1, &succeed<'y'>);
    store.runInitializers();
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(store.getResult().getCode(), QvError::eBadState);
    EXPECT_EQ(std::u16string(store.getResult().getMessage()).find(u"RuntimeInitializersStore already initialized at "),
              0u);

    // Only the initialiser that ran has a shutdown function.
    store.runShutdown();
    // Only "s" runs, from registersItsShutdown. The shutdown result is eNoError even though the
    // initialisation failed.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"s"}));
    EXPECT_EQ(store.getResult().getCode(), QvError::eNoError);
}

TEST_F(RuntimeInitializersStoreTest, ShutdownRunsLastRegisteredFirstAndLogsFailures)
{
    store.registerShutdown(&succeed<'1'>);
    store.registerShutdown(&failingShutdown);
    // A null shutdown is skipped without an entry.
    store.registerShutdown(nullptr);
    store.registerShutdown(&succeed<'3'>);

    QvTestLog log;
    store.runShutdown();
    // Newest first; the failing shutdown does not stop the one registered before it.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"3", "failing shutdown", "1"}));
    ASSERT_EQ(log.count(u"shutdown broke"), 1u);
    for (const QvTestLog::Record& record : log.records()) {
        if (record.message.find(u"shutdown broke") != std::u16string::npos) {
            // Shutdown failures are logged at level 2.
            EXPECT_EQ(record.level, 2);
        }
    }

    // No state check: a second shutdown finds an empty list.
    gCalls.clear();
    store.runShutdown();
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(RuntimeInitializersStoreTest, ARunAfterTheShutdownIsRefused)
{
    store.registerInitializer(1, &succeed<'a'>);
    // A shutdown before any run marks the store, so the later run is refused and the registered
    // initialiser never runs.
    store.runShutdown();
    store.runInitializers();
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(store.getResult().getCode(), QvError::eBadState);
    EXPECT_EQ(std::u16string(store.getResult().getMessage()).find(u"RuntimeInitializersStore already shutdown at "), 0u);

    // A second shutdown resets the result to eNoError with an empty message.
    store.runShutdown();
    EXPECT_EQ(store.getResult().getCode(), QvError::eNoError);
    EXPECT_EQ(std::u16string(store.getResult().getMessage()), u"");
}

// In the child of the death test: reports the raised code with what was logged.
QvTestLog* gChildLog = nullptr;

// Used as the raise handler in the child. It prints every logged record with its level and its
// message narrowed one unit per char, then the raised code as eight hex digits, and exits with 3.
void reportRaiseAndExit(uint32 exceptionCode)
{
    for (const QvTestLog::Record& record : gChildLog->records()) {
        std::string message(record.message.begin(), record.message.end());
        std::fprintf(stderr, "level %d: %s\n", record.level, message.c_str());
    }
    std::fprintf(stderr, "raised %08X\n", exceptionCode);
    std::_Exit(3);
}

// Order 0 must log a level-6 assertion naming registerInitializer and its source line, then reach
// the raise handler, which ends the child before registerInitializer returns.
TEST(RuntimeInitializersStoreDeathTest, OrderZeroIsAContractViolation)
{
    EXPECT_EXIT(
        {
            QvTestLog log;
            gChildLog = &log;
            QvContract::setRaiseHandler(&reportRaiseAndExit);
            RuntimeInitializersStore store;
            store.registerInitializer(0, &succeed<'a'>);
        },
        ::testing::ExitedWithCode(3),
        "level 6: Assertion failure at registerInitializer, runtimeinitializersstore.cpp:[0-9]+\n"
        "raised E000000A");
}

} // namespace
