#include "platform/crash/PureCallHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "CrashTestHelpers.h"

// Outside an anonymous namespace: the compiler must not know every class derived
// from Base, or it turns the pure call into a call of the only override.
namespace platform::crash::pure_call_test {

struct Base;
void callHook(Base* base);

// Calls its pure virtual function while it is being constructed.
struct Base
{
    Base() { callHook(this); }
    virtual ~Base() = default;
    virtual void hook() = 0;
};

struct Derived : Base
{
    void hook() override {}
};

// Through a volatile pointer, so the compiler cannot see the object's type and
// drop the call as undefined.
Base* volatile gObject = nullptr;

__attribute__((noinline)) void callHook(Base* base)
{
    gObject = base;
    gObject->hook();
}

} // namespace platform::crash::pure_call_test

namespace platform::crash {
namespace {

using pure_call_test::Derived;

void exitFromHandler()
{
    crash_test::SignalSafeLine().text("pure call handler").writeToStderr();
    std::_Exit(3);
}

class PureCallHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PureCallHandlerTest, PureCallReachesTheInstalledHandler)
{
    EXPECT_EXIT(
        {
            setPureCallHandler(exitFromHandler);
            Derived object;
        },
        ::testing::ExitedWithCode(3), "pure call handler");
}

TEST_F(PureCallHandlerTest, WithoutHandlerThePureCallTerminates)
{
    EXPECT_EXIT(
        {
            crash_test::disableCoreDumps();
            Derived object;
        },
        ::testing::KilledBySignal(SIGABRT), "pure virtual method called");
}

TEST_F(PureCallHandlerTest, InstallingAnswersThePreviousHandler)
{
    EXPECT_EQ(setPureCallHandler(exitFromHandler), nullptr);
    EXPECT_EQ(setPureCallHandler(nullptr), exitFromHandler);
}

} // namespace
} // namespace platform::crash
