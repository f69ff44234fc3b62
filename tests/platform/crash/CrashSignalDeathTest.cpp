// Real faults in child processes (death tests, re-executed so that each child
// starts with no handlers installed), reported through the unhandled-exception
// filter on stderr.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <pthread.h>

#include "CrashTestHelpers.h"
#include "platform/crash/ExceptionDispatcher.h"
#include "platform/crash/ModuleList.h"
#include "platform/crash/StackWalker.h"
#include "platform/crash/ThreadSignalStack.h"

namespace platform::crash {
namespace {

using crash_test::SignalSafeLine;

// Verdict that reportingFilter returns. runWithReportingFilter sets it before installing the
// filter, so each child chooses whether the filter executes the handler, passes the fault on or
// continues.
int32_t gFilterVerdict = kExceptionExecuteHandler;

// Prints what a crash report needs: code, flags, parameters, whether the address
// is the faulting instruction, its module, and whether a stack walk from the
// context reaches the helper's caller.
int32_t reportingFilter(ExceptionPointers* pointers)
{
    const ExceptionRecord& record = *pointers->exceptionRecord;
    SignalSafeLine line;
    line.text("filter code=").hex(record.code).text(" flags=").hex(record.flags);
    line.text(" params=").hex(record.parameterCount);
    // Every parameter is printed as " p=" followed by 16 hex digits. For example, parameters 1 and
    // 0 give " p=0000000000000001 p=0000000000000000", which is what PARAM(ONE) PARAM(ZERO) build
    // below.
    for (uint32_t index = 0; index < record.parameterCount; ++index) line.text(" p=").hex(record.parameters[index]);
    // The address is compared with what the helper stored at its label 1. The breakpoint case
    // reports a different address and so expects at=other. callNullFunction stores 0, the jump
    // target, so ExecuteAtNull still expects at=fault.
    line.text(record.address == crash_test::gFaultInstruction ? " at=fault" : " at=other");

    ModuleInfo module;
    // The fault must lie in a known module whose path equals executablePath() exactly. Address 0
    // is in no such module, so ExecuteAtNull expects module=other.
    const bool inExecutable = findModule(record.address, module) && __builtin_strcmp(module.path, executablePath()) == 0;
    line.text(inExecutable ? " module=executable" : " module=other");

    // The walk writes into a fixed array on the stack, so the filter allocates nothing. A walk
    // that passes the helper's recorded return address at any depth counts as reaching the caller.
    uintptr_t addresses[63];
    const size_t count = walkStack(pointers->contextRecord->rbp, pointers->contextRecord->rip, addresses, 63);
    bool reachesCaller = false;
    for (size_t index = 0; index < count; ++index) reachesCaller |= addresses[index] == crash_test::gHelperReturnAddress;
    line.text(reachesCaller ? " walk=caller" : " walk=lost");
    // The whole report is one line in one write, which the death-test regex then searches for in
    // the child's stderr.
    line.writeToStderr();
    return gFilterVerdict;
}

// Runs inside the death-test child. The verdict is stored before the filter is installed, so the
// filter never reads a stale one.
void runWithReportingFilter(void (*trigger)(), int32_t verdict)
{
    crash_test::disableCoreDumps();
    gFilterVerdict = verdict;
    setUnhandledExceptionFilter(reportingFilter);
    trigger();
    // Reached only if the fault did not end the process. The child then exits with code 0, which
    // fails KilledBySignal and leaves this line in the output.
    SignalSafeLine().text("trigger returned").writeToStderr();
    std::_Exit(0);
}

// Gives the Abort case a trigger of the plain void() type that FaultCase needs.
void abortProcess()
{
    std::abort();
}

// The overflow runs on a fresh thread with a 512 KiB stack, which recurse's 512-byte frames fill
// after at most about 1024 calls. That thread first calls prepareCurrentThreadForCrashes, which
// ThreadSignalStackTest shows installs an alternate signal stack.
void overflowOnPreparedThread()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    pthread_create(
        &thread, &attributes,
        [](void*) -> void* {
            prepareCurrentThreadForCrashes();
            crash_test::overflowStack();
            return nullptr;
        },
        nullptr);
    // In the expected outcome the process dies during the overflow, so this join does not return.
    pthread_join(thread, nullptr);
}

// One row of the parameterized suite. report is matched as a regex, so cases whose string stops
// early leave the rest of the filter's line unchecked.
struct FaultCase
{
    const char* name;
    void (*trigger)();
    int signalNumber;
    const char* report; // expected start of the filter's line
};

// Makes gtest print only the case name when it shows a failing parameter.
void PrintTo(const FaultCase& faultCase, std::ostream* out)
{
    *out << faultCase.name;
}

class CrashSignalDeathTest : public ::testing::TestWithParam<FaultCase>
{
protected:
    // Threadsafe death tests re-execute the binary, so each child starts with no handlers
    // installed.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(CrashSignalDeathTest, FaultReachesTheFilterAndEndsTheProcessByItsSignal)
{
    const FaultCase& c = GetParam();
    // The child must die by the case's signal, and its stderr must contain c.report.
    EXPECT_EXIT(runWithReportingFilter(c.trigger, kExceptionExecuteHandler), ::testing::KilledBySignal(c.signalNumber),
                c.report);
}

// Parameters are printed as 16 hexadecimal digits.
#define PARAM(value) " p=" value
// Spelled out to the full 16 digits because hex() always prints 16.
#define ZERO "0000000000000000"
#define ONE "0000000000000001"
#define EIGHT "0000000000000008"
// Pads an 8-digit code to 16 digits and expects zero flags. For example, CODE("C0000005") gives
// "filter code=00000000C0000005 flags=0000000000000000".
#define CODE(value) "filter code=00000000" value " flags=0000000000000000"

// The name generator makes each test name end in the case's name, such as .../WriteToNull. The
// Abort case writes its flags out in full because CODE would expect them to be zero.
INSTANTIATE_TEST_SUITE_P(
    Faults, CrashSignalDeathTest,
    ::testing::Values(
        FaultCase{"WriteToNull", crash_test::writeToNullAddress, SIGSEGV,
                  CODE("C0000005") " params=0000000000000002" PARAM(ONE) PARAM(ZERO)
                      " at=fault module=executable walk=caller"},
        FaultCase{"ReadFromNull", crash_test::readFromNullAddress, SIGSEGV,
                  CODE("C0000005") " params=0000000000000002" PARAM(ZERO) PARAM(ZERO)
                      " at=fault module=executable walk=caller"},
        FaultCase{"ExecuteAtNull", crash_test::callNullFunction, SIGSEGV,
                  CODE("C0000005") " params=0000000000000002" PARAM(EIGHT) PARAM(ZERO)
                      " at=fault module=other walk=caller"},
        FaultCase{"IntegerDivideByZero", crash_test::divideByZero, SIGFPE,
                  CODE("C0000094") " params=0000000000000000 at=fault module=executable walk=caller"},
        FaultCase{"IllegalInstruction", crash_test::executeUndefinedInstruction, SIGILL,
                  CODE("C000001D") " params=0000000000000000 at=fault module=executable walk=caller"},
        FaultCase{"Breakpoint", crash_test::executeBreakpoint, SIGTRAP,
                  CODE("80000003") " params=0000000000000000 at=other module=executable walk=caller"},
        FaultCase{"BusError", crash_test::readBeyondMappedFile, SIGBUS,
                  CODE("C0000006") " params=0000000000000002" PARAM(ZERO)},
        FaultCase{"Abort", abortProcess, SIGABRT,
                  "filter code=0000000040000015 flags=0000000000000001 params=0000000000000000"},
        FaultCase{"StackOverflow", overflowOnPreparedThread, SIGSEGV,
                  CODE("C00000FD") " params=0000000000000002" PARAM(ONE)}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

class CrashDispositionDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Installed as the SIGSEGV handler before any filter exists. Exit code 7 and its line after the
// filter's line show that the filter ran first and that ContinueSearch handed the fault to this
// handler.
void exitFromPreviousHandler(int)
{
    SignalSafeLine().text("previous handler").writeToStderr();
    std::_Exit(7);
}

TEST_F(CrashDispositionDeathTest, FilterSearchingHandsTheFaultToThePreviousHandler)
{
    // The sigaction is zero-initialized apart from the handler, so it has no flags and an empty
    // mask. Its result is not checked.
    EXPECT_EXIT(
        {
            struct sigaction previous {};
            previous.sa_handler = exitFromPreviousHandler;
            sigaction(SIGSEGV, &previous, nullptr);
            runWithReportingFilter(crash_test::writeToNullAddress, kExceptionContinueSearch);
        },
        ::testing::ExitedWithCode(7), "filter code=00000000C0000005[^\n]*\nprevious handler");
}

TEST_F(CrashDispositionDeathTest, FaultWithoutFilterGetsTheDefaultAction)
{
    auto crash = [] {
        crash_test::disableCoreDumps();
        // Only a vectored handler that passes every exception on is present, and no filter is set.
        addVectoredExceptionHandler(true, [](ExceptionPointers*) { return kExceptionContinueSearch; });
        crash_test::writeToNullAddress();
    };
    if (crash_test::kAddressSanitizer) {
        // The sanitizer's own handler was there first and takes the fault.
        EXPECT_DEATH(crash(), "");
    } else {
        EXPECT_EXIT(crash(), ::testing::KilledBySignal(SIGSEGV), "");
    }
}

// Counts entries into faultingFilter inside the child.
int gFilterEntries = 0;

int32_t faultingFilter(ExceptionPointers*)
{
    ++gFilterEntries;
    SignalSafeLine().text(gFilterEntries == 1 ? "entry 1" : "entry 2").writeToStderr();
    // Only the first entry faults again. The second one returns, and the expected "entry 1\nentry
    // 2\n" followed by SIGSEGV shows that the fault inside the filter went through dispatch once
    // more.
    if (gFilterEntries == 1) crash_test::readFromNullAddress();
    return kExceptionExecuteHandler;
}

TEST_F(CrashDispositionDeathTest, FaultInsideTheFilterIsDispatchedAgain)
{
    EXPECT_EXIT(
        {
            crash_test::disableCoreDumps();
            setUnhandledExceptionFilter(faultingFilter);
            crash_test::writeToNullAddress();
        },
        ::testing::KilledBySignal(SIGSEGV), "entry 1\nentry 2\n");
}

// Three children, each ending by SIGABRT: one whose filter executes the handler, one whose filter
// passes the exception on, and one with no filter. In the regex, "0+" accepts the 16 zero digits.
TEST_F(CrashDispositionDeathTest, UnhandledSoftwareExceptionEndsWithAbort)
{
    EXPECT_EXIT(runWithReportingFilter([] { raiseException(0xE000000A, 0, 0, nullptr); }, kExceptionExecuteHandler),
                ::testing::KilledBySignal(SIGABRT), "filter code=00000000E000000A flags=0+ params=0+ at=other");
    EXPECT_EXIT(runWithReportingFilter([] { raiseException(0xE000000C, 0, 0, nullptr); }, kExceptionContinueSearch),
                ::testing::KilledBySignal(SIGABRT), "filter code=00000000E000000C");
    EXPECT_EXIT(
        {
            crash_test::disableCoreDumps();
            raiseException(0xE0000001, 0, 0, nullptr);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(CrashDispositionDeathTest, ContinuingANoncontinuableExceptionRaisesAnotherThenEnds)
{
    // The filter answers ContinueExecution, and so it is entered twice. The first time it sees the
    // raised code with flag 1. The second time it sees a different code, also with flag 1, and the
    // process then aborts.
    EXPECT_EXIT(runWithReportingFilter([] { raiseException(0xE0000009, kExceptionNoncontinuable, 0, nullptr); },
                                       kExceptionContinueExecution),
                ::testing::KilledBySignal(SIGABRT),
                "filter code=00000000E0000009 flags=0000000000000001[^\n]*\n"
                "filter code=00000000C0000025 flags=0000000000000001");
}

} // namespace
} // namespace platform::crash
