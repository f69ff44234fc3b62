/*
 * Checks readProcessEntry against /proc for this process and for forked children, that a thread or
 * an unused id has no entry, and that currentExecutablePath is the absolute path of this test
 * program.
 */
#include "platform/process/ProcessEntry.h"
#include "platform/thread/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::process {
namespace {

std::string ownCommandName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

TEST(ProcessEntryTest, OwnEntryNamesThisProcessAndItsParent)
{
    std::optional<ProcessEntry> entry = readProcessEntry(currentProcessId());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->processId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(entry->parentProcessId, static_cast<uint32_t>(getppid()));
    EXPECT_EQ(entry->name, ownCommandName());
}

TEST(ProcessEntryTest, NameIsTakenBetweenTheFirstAndTheLastParenthesis)
{
    // Each name fits the 15 bytes that PR_SET_NAME keeps, so the expected name is never cut short.
    const char* const names[] = {"a) b (c", "plain", "x)", "with space"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        int ready[2];
        int release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child renames itself, signals through ready, then blocks reading release until the
        // parent closes its end, so it is still running under the new name when the parent reads
        // its entry.
        if (child == 0) {
            prctl(PR_SET_NAME, name);
            const char byte = 1;
            (void)!write(ready[1], &byte, 1);
            char ignored;
            // The child closes its own copy of the write end, or its read would never see end of
            // file.
            close(release[1]);
            while (read(release[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);

        std::optional<ProcessEntry> entry = readProcessEntry(static_cast<uint32_t>(child));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->name, name);
        EXPECT_EQ(entry->parentProcessId, currentProcessId());

        // Closing release lets the child leave, and waitpid reaps it so that no ended child is
        // left behind for the next case.
        close(release[1]);
        close(ready[0]);
        waitpid(child, nullptr, 0);
    }
}

TEST(ProcessEntryTest, OnlyRunningProcessesHaveEntries)
{
    // This runs in a new thread so that the id passed differs from the process id.
    std::thread([] {
        EXPECT_FALSE(readProcessEntry(thread::currentThreadId()));   // a thread of ours
    }).join();
    EXPECT_FALSE(readProcessEntry(0));
    EXPECT_FALSE(readProcessEntry(0x7FFFFFFF));
}

TEST(ProcessEntryTest, ExecutablePathIsTheTestProgram)
{
    const std::string path = currentExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(path.ends_with("/qv_test_platform_process")) << path;
}

} // namespace
} // namespace platform::process
