/*
 * Tests enumerateProcesses and countThreadsOfProcess against real children and against this
 * process. The first two tests copy /bin/sleep under a name unique to this run and launch copies
 * of it. processesNamed then walks every process through a callback that returns true to continue,
 * and collects the exact image-name matches. The tests check the name, path, ascending id order,
 * early stopping, and that an ended child is no longer listed while its handle is still held.
 * Thread counts are checked on this process while two extra threads are parked, on a
 * single-threaded child, and on an id that names no process.
 */
#include "platform/process/ProcessFinder.h"

#include "platform/process/ProcessErrors.h"
#include "tests/platform/process/LaunchedChild.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <latch>
#include <thread>

namespace platform::process {
namespace {

// Every running process with that image name.
std::vector<RunningProcess> processesNamed(const std::u16string& name)
{
    // Every visited process is compared, and the walk as a whole must still answer kErrorSuccess.
    std::vector<RunningProcess> found;
    EXPECT_EQ(enumerateProcesses([&](const RunningProcess& process) {
                  if (process.imageName == name) {
                      found.push_back(process);
                  }
                  return true;
              }),
              kErrorSuccess);
    return found;
}

TEST(ProcessFinderTest, SeesAChildByNameAndPathUntilItEnds)
{
    qvtest::TemporaryFolder folder;
    // The process id keeps parallel runs from matching each other's children. The blank and
    // parentheses must survive, because matching is by exact equality.
    const std::string name = "qv sleep (" + std::to_string(::getpid()) + ")";
    const std::filesystem::path program = qvtest::copyProgram("/bin/sleep", folder.path() / name);
    CreatedProcess first = qvtest::launchOrFail(program, {"300"});
    CreatedProcess second = qvtest::launchOrFail(program, {"300"});

    std::vector<RunningProcess> found = processesNamed(qvtest::wide(name));
    ASSERT_EQ(found.size(), 2u);
    // With two matches, the smaller id comes first, as the ascending order checked in the third
    // test requires.
    EXPECT_EQ(found[0].processId, std::min(first.processId, second.processId));
    EXPECT_EQ(found[1].processId, std::max(first.processId, second.processId));
    for (const RunningProcess& process : found) {
        EXPECT_EQ(process.imagePath, qvtest::wide(program.string()));
        EXPECT_EQ(process.readError, 0u);
    }

    // Ended but still held by its handle: not running, so not found.
    ASSERT_EQ(first.process.terminate(1), kErrorSuccess);
    // The child has ended, yet first.process still holds it; it must still drop out of the
    // listing.
    ASSERT_EQ(first.process.wait(kInfinite).waitCode, kWaitObject0);
    found = processesNamed(qvtest::wide(name));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].processId, second.processId);

    ASSERT_EQ(second.process.terminate(1), kErrorSuccess);
    ASSERT_EQ(second.process.wait(kInfinite).waitCode, kWaitObject0);
    // Once both children have ended, nothing carries the name.
    EXPECT_TRUE(processesNamed(qvtest::wide(name)).empty());
}

TEST(ProcessFinderTest, ProgramReplacedWhileItRunsKeepsItsName)
{
    qvtest::TemporaryFolder folder;
    const std::string name = "qv-replaced-" + std::to_string(::getpid());
    const std::filesystem::path program = qvtest::copyProgram("/bin/sleep", folder.path() / name);
    CreatedProcess child = qvtest::launchOrFail(program, {"300"});
    // The file is deleted while the child runs. The listing still reports the name, and the path
    // it was launched from.
    std::filesystem::remove(program);

    std::vector<RunningProcess> found = processesNamed(qvtest::wide(name));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].imagePath, qvtest::wide(program.string()));
    EXPECT_EQ(child.process.terminate(1), kErrorSuccess);
    EXPECT_EQ(child.process.wait(kInfinite).waitCode, kWaitObject0);
}

TEST(ProcessFinderTest, ListsThisProcessInOrderAndStopsWhenAsked)
{
    // The /proc/self/exe link gives the path of this test binary, which is what our own entry must
    // report.
    const std::u16string ourPath = qvtest::wide(std::filesystem::read_symlink("/proc/self/exe").string());
    bool sawUs = false;
    std::uint32_t previous = 0;
    EXPECT_EQ(enumerateProcesses([&](const RunningProcess& process) {
                  // previous starts at 0, so every id must be above 0 and strictly above the one
                  // before: ids are ascending with no repeats.
                  EXPECT_GT(process.processId, previous);
                  previous = process.processId;
                  if (process.processId == static_cast<std::uint32_t>(::getpid())) {
                      sawUs = true;
                      EXPECT_EQ(process.imagePath, ourPath);
                  }
                  return true;
              }),
              kErrorSuccess);
    EXPECT_TRUE(sawUs);

    int visits = 0;
    // The callback answers true on the first visit (1 < 2) and false on the second (2 < 2), so the
    // walk stops after exactly two visits and still reports success.
    EXPECT_EQ(enumerateProcesses([&](const RunningProcess&) { return ++visits < 2; }), kErrorSuccess);
    EXPECT_EQ(visits, 2);
}

TEST(ProcessFinderTest, CountsThreadsOfAProcess)
{
    std::uint32_t before = 0;
    ASSERT_EQ(countThreadsOfProcess(static_cast<std::uint32_t>(::getpid()), before), kErrorSuccess);
    ASSERT_GE(before, 1u);

    // The count of 3 is the two workers plus this thread's arrive_and_wait, so counting starts
    // only once both workers are running; release holds them there until its single count_down.
    std::latch started(3);
    std::latch release(1);
    std::vector<std::jthread> threads;
    for (int index = 0; index < 2; ++index) {
        threads.emplace_back([&] {
            started.count_down();
            release.wait();
        });
    }
    started.arrive_and_wait();
    std::uint32_t during = 0;
    EXPECT_EQ(countThreadsOfProcess(static_cast<std::uint32_t>(::getpid()), during), kErrorSuccess);
    EXPECT_EQ(during, before + 2);
    release.count_down();
    // Clearing the jthreads joins them, which can finish only because release was counted down
    // first.
    threads.clear();

    CreatedProcess child = qvtest::launchOrFail("/bin/sleep", {"300"});
    std::uint32_t childThreads = 0;
    EXPECT_EQ(countThreadsOfProcess(child.processId, childThreads), kErrorSuccess);
    EXPECT_EQ(childThreads, 1u);
    ASSERT_EQ(child.process.terminate(1), kErrorSuccess);
    ASSERT_EQ(child.process.wait(kInfinite).waitCode, kWaitObject0);
    // Assigning an empty CreatedProcess drops the ended child's handles.
    child = CreatedProcess();

    std::uint32_t none = 99;
    // The 99 proves the count is written: an id that names no process gives 0 threads and success,
    // not an error.
    EXPECT_EQ(countThreadsOfProcess(0x7FFFFFFF, none), kErrorSuccess);
    EXPECT_EQ(none, 0u);
}

}  // namespace
}  // namespace platform::process
