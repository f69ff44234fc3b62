/*
 * Counts and lists this process's threads from /proc/self/task, which holds one entry per thread
 * named by its numeric id. waitForThreadCountAtMost polls that count, and ThreadsEndWithScope's
 * destructor uses the wait to fail a test that leaves threads behind.
 */
#include "tests/support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

namespace qvtest {

std::size_t threadCount()
{
    const std::filesystem::path tasks("/proc/self/task");
    // Counts the entries by measuring from the first one to the default end iterator.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

std::set<std::uint32_t> threadIds()
{
    std::set<std::uint32_t> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(static_cast<std::uint32_t>(std::stoul(task.path().filename().string())));
    return ids;
}

std::set<std::uint32_t> threadsStartedSince(const std::set<std::uint32_t>& before)
{
    std::set<std::uint32_t> started;
    for (const std::uint32_t id : threadIds())
        if (!before.contains(id)) started.insert(id);
    return started;
}

bool waitForThreadCountAtMost(std::size_t count, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (threadCount() > count) {
        // The deadline is only checked while threads remain, so a count already at or under the
        // limit returns true at once, even with a zero bound.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ThreadsEndWithScope::~ThreadsEndWithScope()
{
    EXPECT_TRUE(waitForThreadCountAtMost(_before)) << threadCount() << " threads, " << _before << " before";
}

}  // namespace qvtest
