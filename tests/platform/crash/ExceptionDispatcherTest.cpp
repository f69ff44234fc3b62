/*
 * Drives the exception dispatcher inside the test process. Each handler or filter appends a letter
 * to gTrace: 'V' for handlers added through addHandler, 'U' for unhandled filters, and 'G', 'I' or
 * 'O' for guarded-block filters. It also copies the record, the context and a short stack walk, so
 * each test checks both the order of calls and what they saw. The fixture clears the trace and the
 * unhandled filter in SetUp, then removes its vectored handlers and restores the earlier filter in
 * TearDown, so nothing carries over between tests. The verdicts decide whether raiseException
 * returns, whether tryExcept reports the block as handled, or whether the search moves outward.
 * ModuleList and ThreadSignalStack are checked here where the dispatcher's results depend on them.
 */
#include "platform/crash/ExceptionDispatcher.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include "CrashTestHelpers.h"
#include "platform/crash/ModuleList.h"
#include "platform/crash/StackWalker.h"
#include "platform/crash/ThreadSignalStack.h"

namespace platform::crash {
namespace {

// Codes raised in software by these tests. Only their distinct values matter here.
constexpr uint32_t kCallStackReport = 0xE0000002;
constexpr uint32_t kContractFailed = 0xE000000A;

// What the handlers of a test saw, in order: one letter per call and the code.
std::string gTrace;
// Copies, because the record and context pointed to by the handler's arguments are not used after
// the dispatch ends.
ExceptionRecord gLastRecord;
ThreadContext gLastContext;
ExceptionPointers gLastPointers;
// A walk from the context, taken while the raising frames still exist.
uintptr_t gLastWalk[8];
size_t gLastWalkCount = 0;

// Copies everything by value. The walk runs at once, while the raising frames still exist, and
// keeps at most 8 addresses.
void remember(char who, const ExceptionPointers* pointers)
{
    gTrace += who;
    gLastRecord = *pointers->exceptionRecord;
    gLastContext = *pointers->contextRecord;
    gLastPointers = *pointers;
    gLastWalkCount = walkStack(gLastContext.rbp, gLastContext.rip, gLastWalk, std::size(gLastWalk));
}

int32_t searchingHandler(ExceptionPointers* pointers)
{
    remember('V', pointers);
    return kExceptionContinueSearch;
}

int32_t continuingHandler(ExceptionPointers* pointers)
{
    remember('V', pointers);
    return kExceptionContinueExecution;
}

int32_t continuingFilter(ExceptionPointers* pointers)
{
    remember('U', pointers);
    return kExceptionContinueExecution;
}

// Moves a fault of the crash_test helpers past its faulting instruction.
int32_t skipFaultingInstruction(ExceptionPointers* pointers)
{
    remember('V', pointers);
    // Only a fault at the recorded instruction is moved past. Any other exception is passed on,
    // rather than resumed at an unrelated address.
    if (pointers->contextRecord->rip != crash_test::gFaultInstruction) return kExceptionContinueSearch;
    pointers->contextRecord->rip = crash_test::gResumeInstruction;
    return kExceptionContinueExecution;
}

int32_t skipFaultFromFilter(ExceptionPointers* pointers)
{
    remember('U', pointers);
    // Moves rip without checking, so it only suits faults from the crash_test helpers.
    pointers->contextRecord->rip = crash_test::gResumeInstruction;
    return kExceptionContinueExecution;
}

int32_t resumeAfterBreakpoint(ExceptionPointers* pointers)
{
    remember('V', pointers);
    // No change to rip is needed, because ContinuedBreakpointResumesAfterIt shows that a
    // breakpoint already reports the address after int3.
    return pointers->exceptionRecord->code == kExceptionBreakpoint ? kExceptionContinueExecution
                                                                  : kExceptionContinueSearch;
}

class ExceptionDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gTrace.clear();
        gLastRecord = {};
        // Saves any filter installed earlier and starts each test with none.
        _previousFilter = setUnhandledExceptionFilter(nullptr);
    }

    void TearDown() override
    {
        // Every handle added through addHandler is removed, even after a failed assertion.
        for (uint64_t handle : _handlers) removeVectoredExceptionHandler(handle);
        setUnhandledExceptionFilter(_previousFilter);
    }

    void addHandler(VectoredExceptionHandler handler)
    {
        const uint64_t handle = addVectoredExceptionHandler(false, handler);
        // A handle of 0 means the handler was not added, as InstallingAFilterAnswersThePreviousOne
        // shows. The ASSERT ends only this helper, not the test.
        ASSERT_NE(handle, 0u);
        _handlers.push_back(handle);
    }

    // Raises with no flags and no parameters.
    static void raise(uint32_t code) { raiseException(code, 0, 0, nullptr); }

private:
    ExceptionFilter _previousFilter = nullptr;
    std::vector<uint64_t> _handlers;
};

TEST_F(ExceptionDispatcherTest, FirstChanceHandlerContinuingEndsTheDispatch)
{
    addHandler(continuingHandler);
    setUnhandledExceptionFilter(continuingFilter);
    bool after = false;
    const bool handled = tryExcept(
        [&] {
            raise(kCallStackReport);
            after = true;
        },
        [](ExceptionPointers* pointers) {
            remember('G', pointers);
            return kExceptionExecuteHandler;
        });
    // The first-chance handler continues, so neither the block's filter ('G') nor the unhandled
    // filter runs. raise returns, after is set, and tryExcept reports false.
    EXPECT_FALSE(handled);
    EXPECT_TRUE(after);
    EXPECT_EQ(gTrace, "V");
    EXPECT_EQ(gLastRecord.code, kCallStackReport);
}

TEST_F(ExceptionDispatcherTest, GuardedBlockFilterAnswersDecideWhereExecutionGoes)
{
    struct Case
    {
        int32_t verdict;
        bool handled;
    };
    // Any negative answer continues execution, any positive one executes the handler.
    const Case cases[] = {{kExceptionContinueExecution, false}, {-7, false}, {kExceptionExecuteHandler, true},
                          {5, true}};
    // For example, -7 acts like ContinueExecution: raise returns and the block runs to its end. 5
    // acts like ExecuteHandler: the block is left and tryExcept returns true.
    for (const Case& c : cases) {
        bool after = false;
        const bool handled = tryExcept(
            [&] {
                raise(kCallStackReport);
                after = true;
            },
            [&](ExceptionPointers*) { return c.verdict; });
        EXPECT_EQ(handled, c.handled) << "verdict " << c.verdict;
        EXPECT_EQ(after, !c.handled) << "verdict " << c.verdict;
    }
}

TEST_F(ExceptionDispatcherTest, SearchGoesFromFirstChanceThroughInnerAndOuterBlocksToTheFilter)
{
    addHandler(searchingHandler);
    setUnhandledExceptionFilter(continuingFilter);
    bool innerAfter = false;
    const bool outerHandled = tryExcept(
        [&] {
            const bool innerHandled = tryExcept(
                [&] {
                    raise(kCallStackReport);
                    innerAfter = true;
                },
                [](ExceptionPointers* pointers) {
                    remember('I', pointers);
                    return kExceptionContinueSearch;
                });
            EXPECT_FALSE(innerHandled);
        },
        [](ExceptionPointers* pointers) {
            remember('O', pointers);
            return kExceptionContinueSearch;
        });
    EXPECT_FALSE(outerHandled);
    EXPECT_TRUE(innerAfter);
    // Traced: the vectored handler passes ('V'), the inner block passes ('I'), the outer block
    // passes ('O'), and the unhandled filter continues ('U'). The raise then returns inside the
    // inner block.
    EXPECT_EQ(gTrace, "VIOU");
}

TEST_F(ExceptionDispatcherTest, OuterBlockCanTakeAnExceptionTheInnerOnePasses)
{
    bool innerAfter = false;
    bool innerReturned = false;
    const bool outerHandled = tryExcept(
        [&] {
            tryExcept(
                [&] {
                    raise(kContractFailed);
                    innerAfter = true;
                },
                [](ExceptionPointers* pointers) {
                    remember('I', pointers);
                    return kExceptionContinueSearch;
                });
            innerReturned = true;
        },
        [](ExceptionPointers* pointers) {
            remember('O', pointers);
            return kExceptionExecuteHandler;
        });
    // The outer block takes the exception, so the rest of the inner block and the code after the
    // inner tryExcept are both skipped.
    EXPECT_TRUE(outerHandled);
    EXPECT_FALSE(innerAfter);
    EXPECT_FALSE(innerReturned);
    EXPECT_EQ(gTrace, "IO");

    // The thread's chain of blocks is intact afterwards.
    EXPECT_TRUE(tryExcept([] { raise(kContractFailed); }, [](ExceptionPointers*) { return kExceptionExecuteHandler; }));
}

TEST_F(ExceptionDispatcherTest, ExceptionInsideAFilterSkipsTheBlocksBeingAsked)
{
    // The inner filter raises a second exception while it decides on the first:
    // that one must not come back to the inner filter, but reach the outer block.
    const bool outerHandled = tryExcept(
        [] {
            tryExcept([] { raise(0xE0000001); },
                      [](ExceptionPointers* pointers) {
                          remember('I', pointers);
                          if (pointers->exceptionRecord->code == 0xE0000001) raise(0xE0000006);
                          return kExceptionContinueSearch;
                      });
        },
        [](ExceptionPointers* pointers) {
            remember('O', pointers);
            gTrace += pointers->exceptionRecord->code == 0xE0000006 ? '6' : '1';
            return pointers->exceptionRecord->code == 0xE0000006 ? kExceptionContinueExecution
                                                                 : kExceptionExecuteHandler;
        });
    EXPECT_TRUE(outerHandled);
    // Traced: 'I' for the first code, which raises 0xE0000006. The inner filter is skipped, and
    // the outer filter sees it ('O6') and continues, so that raise returns. The inner filter then
    // passes the first code on, and the outer filter takes it ('O1').
    EXPECT_EQ(gTrace, "IO6O1");
}

// noinline gives this function its own frame and return address, which the context and the walk
// must reproduce. It passes 20 arguments (100 to 119) and flags 0x6.
__attribute__((noinline)) void raiseWithArguments(uintptr_t& frame, uintptr_t& returnAddress)
{
    frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    returnAddress = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    uintptr_t arguments[20];
    for (uintptr_t index = 0; index < 20; ++index) arguments[index] = 100 + index;
    raiseException(kCallStackReport, 0x6, 20, arguments);
}

TEST_F(ExceptionDispatcherTest, RecordAndContextDescribeTheRaisingCaller)
{
    // Preparing the thread makes its stack bounds known, which threadStack.contains(frame) needs
    // below.
    ASSERT_EQ(prepareCurrentThreadForCrashes(), 0);
    addHandler(continuingHandler);
    uintptr_t frame = 0;
    uintptr_t returnAddress = 0;
    raiseWithArguments(frame, returnAddress);

    EXPECT_EQ(gLastRecord.code, kCallStackReport);
    EXPECT_EQ(gLastRecord.flags, 0u); // only the non-continuable bit is kept
    // The test passes 20 arguments, but the record holds exactly kExceptionMaximumParameters of
    // them, in order.
    ASSERT_EQ(gLastRecord.parameterCount, kExceptionMaximumParameters);
    for (uint32_t index = 0; index < kExceptionMaximumParameters; ++index) {
        EXPECT_EQ(gLastRecord.parameters[index], 100u + index);
    }
    EXPECT_EQ(gLastRecord.address, gLastContext.rip);
    // The context describes the frame that called raiseException: its rbp is that frame, and rsp
    // lies at or below it.
    EXPECT_EQ(gLastContext.rbp, frame);
    EXPECT_GT(gLastContext.rsp, 0u);
    EXPECT_LE(gLastContext.rsp, frame);

    ModuleInfo module;
    ASSERT_TRUE(findModule(gLastRecord.address, module));
    EXPECT_STREQ(module.path, executablePath());

    // A walk from the context starts at the raise and goes on into this test.
    ASSERT_GE(gLastWalkCount, 2u);
    EXPECT_EQ(gLastWalk[0], gLastRecord.address);
    // The walk starts at the raise address, and its next entry is the return into this test.
    EXPECT_EQ(gLastWalk[1], returnAddress);

    EXPECT_EQ(gLastPointers.threadId, currentThreadId());
    EXPECT_TRUE(gLastPointers.threadStack.contains(frame));
}

TEST_F(ExceptionDispatcherTest, FaultResumesWhereTheFirstChanceHandlerMovedTheContext)
{
    addHandler(skipFaultingInstruction);
    crash_test::writeToNullAddress();
    EXPECT_EQ(gTrace, "V");
    EXPECT_EQ(gLastRecord.code, kExceptionAccessViolation);
    // The first parameter gives the kind of access, and the second gives the data address, 0 for a
    // null write.
    EXPECT_EQ(gLastRecord.address, crash_test::gFaultInstruction);
    ASSERT_EQ(gLastRecord.parameterCount, 2u);
    EXPECT_EQ(gLastRecord.parameters[0], kAccessWrite);
    EXPECT_EQ(gLastRecord.parameters[1], 0u);
}

TEST_F(ExceptionDispatcherTest, FaultResumesWhereTheUnhandledFilterMovedTheContext)
{
    addHandler(searchingHandler);
    setUnhandledExceptionFilter(skipFaultFromFilter);
    crash_test::readFromNullAddress();
    // The vectored handler passes ('V') and the filter moves the context ('U'), so the helper
    // returns normally.
    EXPECT_EQ(gTrace, "VU");
    EXPECT_EQ(gLastRecord.parameters[0], kAccessRead);
}

TEST_F(ExceptionDispatcherTest, ContinuedBreakpointResumesAfterIt)
{
    addHandler(resumeAfterBreakpoint);
    crash_test::executeBreakpoint();
    EXPECT_EQ(gTrace, "V");
    EXPECT_EQ(gLastRecord.code, kExceptionBreakpoint);
    EXPECT_EQ(gLastRecord.address, crash_test::gResumeInstruction);
}

TEST_F(ExceptionDispatcherTest, FaultInAGuardedBlockLeavesTheBlock)
{
    // Three rounds show that later faults in the same thread still reach the block. The
    // signal-mask check then confirms that SIGSEGV is not left blocked after leaving the block.
    for (int round = 0; round < 3; ++round) {
        bool after = false;
        const bool handled = tryExcept(
            [&] {
                crash_test::readFromNullAddress();
                after = true;
            },
            [](ExceptionPointers* pointers) {
                return pointers->exceptionRecord->code == kExceptionAccessViolation ? kExceptionExecuteHandler
                                                                                    : kExceptionContinueSearch;
            });
        EXPECT_TRUE(handled);
        EXPECT_FALSE(after);
    }
    sigset_t blocked;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    EXPECT_EQ(sigismember(&blocked, SIGSEGV), 0);
}

// An empty type thrown out of handlers to test leaving a dispatch by a C++ exception.
struct Unwind
{
};

int32_t throwingHandler(ExceptionPointers*)
{
    throw Unwind{};
}

TEST_F(ExceptionDispatcherTest, HandlersMayLeaveByACppException)
{
    // More times than nested dispatches are allowed: each one must be undone.
    for (int round = 0; round < 2 * kMaxNestedDispatch; ++round) {
        bool caught = false;
        try {
            tryExcept([] { raise(kContractFailed); },
                      [](ExceptionPointers*) -> int32_t { throw Unwind{}; });
        } catch (const Unwind&) {
            caught = true;
        }
        EXPECT_TRUE(caught);
    }
    // A vectored handler that throws makes raise itself throw, so EXPECT_THROW can catch the
    // exception around raise.
    const uint64_t handle = addVectoredExceptionHandler(true, throwingHandler);
    for (int round = 0; round < 2 * kMaxNestedDispatch; ++round) EXPECT_THROW(raise(kContractFailed), Unwind);
    removeVectoredExceptionHandler(handle);

    // Nothing is left behind: a block still takes an exception, and a continued one
    // still returns.
    EXPECT_TRUE(tryExcept([] { raise(kContractFailed); }, [](ExceptionPointers*) { return kExceptionExecuteHandler; }));
    setUnhandledExceptionFilter(continuingFilter);
    raise(kCallStackReport);
    // Only the unhandled filter runs, because the throwing handler was removed and SetUp cleared
    // the trace.
    EXPECT_EQ(gTrace, "U");
}

TEST_F(ExceptionDispatcherTest, InstallingAFilterAnswersThePreviousOne)
{
    // Each install returns the filter it replaces. Adding a null handler gives handle 0, and
    // removing handle 0 reports false.
    EXPECT_EQ(setUnhandledExceptionFilter(continuingFilter), nullptr);
    EXPECT_EQ(currentUnhandledExceptionFilter(), continuingFilter);
    EXPECT_EQ(setUnhandledExceptionFilter(skipFaultFromFilter), continuingFilter);
    EXPECT_EQ(setUnhandledExceptionFilter(nullptr), skipFaultFromFilter);
    EXPECT_EQ(addVectoredExceptionHandler(true, nullptr), 0u);
    EXPECT_FALSE(removeVectoredExceptionHandler(0));
}

TEST(ThreadSignalStackTest, PreparedThreadHasItsStackBoundsAndAnAlternateStack)
{
    std::thread([] {
        // On a fresh std::thread, the bounds are unknown until the thread is prepared.
        EXPECT_FALSE(currentThreadStackBounds().known());
        ASSERT_EQ(prepareCurrentThreadForCrashes(), 0);
        int local = 0;
        EXPECT_TRUE(currentThreadStackBounds().contains(reinterpret_cast<uintptr_t>(&local)));

        stack_t stack{};
        ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
        EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
        EXPECT_EQ(stack.ss_size, kSignalStackSize);

        // Preparing a second time succeeds and keeps the same alternate stack.
        ASSERT_EQ(prepareCurrentThreadForCrashes(), 0);
        stack_t again{};
        ASSERT_EQ(sigaltstack(nullptr, &again), 0);
        EXPECT_EQ(again.ss_sp, stack.ss_sp);
    }).join();
}

} // namespace
} // namespace platform::crash
