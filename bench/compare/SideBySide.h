// Side-by-side timing of the project against the library a user would pick
// instead for the same work. Both sides run alternately in one process, round
// after round, and the median of the per-round ratios is reported: noise on a
// shared machine moves both sides of a round alike, so the ratio is far more
// stable than either absolute time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace qvbench {

struct SideBySideResult {
    std::string work;
    double projectSeconds = 0;  // median over the rounds
    double peerSeconds = 0;     // median over the rounds
    double ratio = 0;           // median of project / peer per round; below 1 the project is faster
};

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double timeOnce(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// As compare, for work that must wait between its timed parts (timers that
// fall due on the real clock): each callable does one round and answers the
// seconds that count.
inline SideBySideResult compareSelfTimed(std::string work, const std::function<double()>& project,
                                         const std::function<double()>& peer, int rounds = 7)
{
    rounds = std::max(rounds, 5);
    project();
    peer();
    std::vector<double> projectTimes, peerTimes, ratios;
    for (int round = 0; round < rounds; ++round) {
        double projectTime = 0, peerTime = 0;
        if (round % 2 == 0) {
            projectTime = project();
            peerTime = peer();
        } else {
            peerTime = peer();
            projectTime = project();
        }
        projectTimes.push_back(projectTime);
        peerTimes.push_back(peerTime);
        ratios.push_back(peerTime > 0 ? projectTime / peerTime : 0);
    }
    return {std::move(work), median(projectTimes), median(peerTimes), median(ratios)};
}

// Runs each side once untimed (first-touch costs), then `rounds` timed rounds,
// swapping which side goes first every round. Each callable does the whole
// work of one round.
inline SideBySideResult compare(std::string work, const std::function<void()>& project,
                                const std::function<void()>& peer, int rounds = 7)
{
    return compareSelfTimed(
        std::move(work), [&] { return timeOnce(project); }, [&] { return timeOnce(peer); }, rounds);
}

// One table row: work, project time, peer name and time, ratio.
inline void printRow(const SideBySideResult& result, const char* peerName)
{
    std::printf("%-44s %12.3f ms  %-14s %12.3f ms  %7.2fx\n", result.work.c_str(),
                result.projectSeconds * 1e3, peerName, result.peerSeconds * 1e3, result.ratio);
    std::fflush(stdout);
}

// Allocates, touches and frees one large block, so that both sides run in the
// heap state of a long-running process rather than at glibc's start limits.
// glibc raises its mmap and trim thresholds only when a mapped block of at
// most 32 MB is freed, so the block stays below that.
inline void warmHeap(size_t bytes = size_t{24} << 20)
{
    std::vector<char> block(bytes, 1);
    volatile char sink = block[bytes / 2];
    (void)sink;
}

}  // namespace qvbench
