// The runtime globals in child processes: each child makes the one object of
// its process on a temporary registry root.

#include "runtime/Shared/Init/QvFoundationGlobals.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "runtime/Code/CKernel32_Dll_XPOrLater.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvDeadlockSettings.h"
#include "tests/support/StderrLogForwarder.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace {

// Prints the failed condition's text to stderr and exits with code 1, which fails the
// ExitedWithCode(0) expectation. The do-while(0) makes the macro one statement.
#define CHILD_CHECK(condition)                                                                        \
    do {                                                                                              \
        if (!(condition)) {                                                                           \
            std::fprintf(stderr, "check failed: %s\n", #condition);                                  \
            std::_Exit(1);                                                                            \
        }                                                                                             \
    } while (0)

// Stores an int32 runtime setting under the current-user key. ASSERT_TRUE in a void function
// returns only from this function when it fails.
void setRuntimeSetting(const char16_t* name, int32 value)
{
    ASSERT_TRUE(QvClearEntry(u"SOFTWARE/Vaskel/QvRT/", QvClearEntry::kCurrentUser).setInt32(name, value).succeeded());
}

// status is the raw waitpid status, read with WIFEXITED and WEXITSTATUS. output holds everything
// the child wrote to stderr.
struct ChildOutcome
{
    int status = 0;
    std::string output;
};

// Runs the body in a forked child and collects what it writes to stderr.
ChildOutcome runChild(const std::function<void()>& body)
{
    int pipeEnds[2] = {-1, -1};
    // If pipe fails, the default outcome has status 0, which reads as a clean exit 0, so the crash
    // test's EXPECT_FALSE fails.
    if (::pipe(pipeEnds) != 0) return {};
    // In the child, the write end of the pipe replaces stderr, and both original ends are closed.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        // A body that returns counts as a clean exit 0; the crashing bodies never get this far.
        body();
        std::_Exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent closes its write end first, so read returns 0 once the child's end is gone and
    // the loop ends instead of blocking.
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) outcome.output.append(buffer, count);
    ::close(pipeEnds[0]);
    ::waitpid(child, &outcome.status, 0);
    return outcome;
}

// A write to address 0 that the sanitizers do not intercept before the fault.
__attribute__((noinline)) void writeToNullAddress()
{
#if defined(__x86_64__)
    // Clearing eax zeroes all of rax, and the store then targets address 0. rax and memory are
    // declared as clobbered.
    asm volatile("xorl %%eax, %%eax\n\t"
                 "movl $42, (%%rax)\n\t"
                 :
                 :
                 : "rax", "memory");
#else
    // volatile keeps the compiler from treating the address as a known constant null.
    volatile uintptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 42;
#endif
}

void crashWithGlobals()
{
    // A core limit of 0 keeps the deliberate fault from leaving a core file. The log and globals
    // stay alive at the fault, so their handling shows up in the child's stderr.
    const rlimit noCoreDump{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCoreDump);
    qvtest::StderrLog log;
    QvFoundationGlobals globals;
    writeToNullAddress();
}

// Two children run. The first has no setting and expects both detections on. The second runs after
// the parent writes DisableDeadlockDetection=1 and expects both off.
TEST(QvFoundationGlobalsTest, StartUpReadsTheDeadlockSwitchAndMakesTheTables)
{
    qvtest::TemporaryRegistryRoot root;
    EXPECT_EXIT(
        {
            QvFoundationGlobals globals;
            CHILD_CHECK(globals.getKernel32() != nullptr);
            CHILD_CHECK(QvDeadlockSettings::isMutexDetectionEnabled());
            CHILD_CHECK(QvDeadlockSettings::isThreadJoinDetectionEnabled());
            CHILD_CHECK(CKernel32_Dll_XPOrLater::get()->isUsable());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    // Written in the parent before the second child starts, so that child reads it.
    setRuntimeSetting(u"DisableDeadlockDetection", 1);
    EXPECT_EXIT(
        {
            QvFoundationGlobals globals;
            int32 value = 0;
            CHILD_CHECK(QvDebug::readRuntimeSetting(u"QvRT", u"DisableDeadlockDetection", value) && value == 1);
            CHILD_CHECK(!QvDeadlockSettings::isMutexDetectionEnabled());
            CHILD_CHECK(!QvDeadlockSettings::isThreadJoinDetectionEnabled());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Both crashes must end without a clean exit and print the crash banner. The "First chance" line
// must appear only while DisableFirstChanceExTracking is unset.
TEST(QvFoundationGlobalsTest, FirstChanceTrackingFollowsItsSetting)
{
    qvtest::TemporaryRegistryRoot root;
    const ChildOutcome tracked = runChild(&crashWithGlobals);
    EXPECT_FALSE(WIFEXITED(tracked.status) && WEXITSTATUS(tracked.status) == 0);
    EXPECT_NE(tracked.output.find("*** Crash ***"), std::string::npos) << tracked.output;
    EXPECT_NE(tracked.output.find("First chance"), std::string::npos) << tracked.output;

    setRuntimeSetting(u"DisableFirstChanceExTracking", 1);
    const ChildOutcome untracked = runChild(&crashWithGlobals);
    EXPECT_FALSE(WIFEXITED(untracked.status) && WEXITSTATUS(untracked.status) == 0);
    EXPECT_NE(untracked.output.find("*** Crash ***"), std::string::npos) << untracked.output;
    EXPECT_EQ(untracked.output.find("First chance"), std::string::npos) << untracked.output;
}

} // namespace
