#include "tests/support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <thread>

namespace qvtest {

std::size_t threadCount()
{
    const std::filesystem::path tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

bool waitForThreadCountAtMost(std::size_t count, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (threadCount() > count) {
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
