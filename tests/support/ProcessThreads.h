#pragma once
// The threads of this process, as /proc lists them. A test whose code under
// test ends threads it does not join (a detached stopper, a worker that lets
// its owner go last) waits here until they are gone, so that its process never
// exits while one of them still runs its thread exit.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>

namespace qvtest {

std::size_t threadCount();

// The ids of this process's threads now.
std::set<std::uint32_t> threadIds();
// The ids of this process's threads that are not among `before`: the threads
// started since `before` was taken and still there.
std::set<std::uint32_t> threadsStartedSince(const std::set<std::uint32_t>& before);

// Whether the process came back to at most that many threads within the bound.
bool waitForThreadCountAtMost(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(30));

// Made first in a test, waits when it goes until the process is back to the
// threads it had then, and fails the test past the bound.
class ThreadsEndWithScope {
public:
    ThreadsEndWithScope() : _before(threadCount()) {}
    ~ThreadsEndWithScope();

    ThreadsEndWithScope(const ThreadsEndWithScope&) = delete;
    ThreadsEndWithScope& operator=(const ThreadsEndWithScope&) = delete;

private:
    const std::size_t _before;
};

}  // namespace qvtest
