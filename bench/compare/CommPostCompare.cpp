// Tasks posted to a communication thread's scheduler against Boost.Asio's post
// to an io_context, and timers of one delay or of random delays against
// libevent's timer heap. Posting makes a task per post on both sides (a timed
// task due now here, a handler there) and then runs them all: the scheduler
// under the budget of its default settings, as a thread's scheduler runs
// (the budget is checked after every task, and turns go on until every task
// has run), the io_context in one run. The timers are made before the clock
// starts on both sides; only arming and firing are timed. `--only posting` or
// `--only timers` runs those rows alone (for profiling).

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LibeventTimers.h"
#include "SideBySide.h"
#include "bench/CommBenchScheduler.h"
#include "comm/schedule/task/TimedTask.h"

namespace {

using namespace comm::schedule::task;
using Clock = std::chrono::steady_clock;

constexpr int64 kLongestDelay = 10000;   // microseconds

void reportShortfall(const char* side, size_t fired, size_t expected)
{
    if (fired != expected) std::fprintf(stderr, "%s fired %zu of %zu\n", side, fired, expected);
}

void comparePosting(size_t count)
{
    // On the system clock, as a posting thread reads it.
    qvbench::CommBenchScheduler project(qvbench::CommBenchScheduler::Time::kSystem,
                                        qvbench::CommBenchScheduler::Budget::kDefault);
    const auto action = std::make_shared<qvbench::CountingAction>();
    boost::asio::io_context peer;
    size_t peerFired = 0;

    char work[64];
    std::snprintf(work, sizeof work, "posted tasks, %zuk then run", count / 1000);
    qvbench::printRow(qvbench::compare(
                          work,
                          [&] {
                              action->fired = 0;
                              for (size_t index = 0; index < count; ++index) {
                                  std::shared_ptr<ITimedTask> task;
                                  makeTimedTask(action, 0, 0, task);
                                  project.scheduler->add(task);
                              }
                              // A turn that used up its budget leaves the rest for the next.
                              for (size_t turn = 0; turn < count && action->fired < count; ++turn)
                                  project.scheduler->run(comm::time::nowMicroseconds() + 1);
                              reportShortfall("scheduler", action->fired, count);
                          },
                          [&] {
                              peerFired = 0;
                              for (size_t index = 0; index < count; ++index) {
                                  boost::asio::post(peer, [&peerFired] { ++peerFired; });
                              }
                              peer.restart();
                              peer.run();
                              reportShortfall("io_context", peerFired, count);
                          }),
                      "Boost.Asio");
}

class ProjectTimers
{
public:
    explicit ProjectTimers(const std::vector<int64>& delays)
        : _delays(delays), _action(std::make_shared<qvbench::CountingAction>())
    {
        for (size_t index = 0; index < delays.size(); ++index) {
            _tasks.push_back(std::make_shared<TimedTask>(_action, 0));
        }
    }

    double armAndRun()
    {
        _action->fired = 0;
        const auto start = Clock::now();
        const int64 now = _scheduler.time->value;
        for (size_t index = 0; index < _tasks.size(); ++index) {
            _tasks[index]->setTime(now + _delays[index]);
            _scheduler.scheduler->add(_tasks[index]);
        }
        _scheduler.time->value = now + kLongestDelay;
        _scheduler.scheduler->run(_scheduler.time->value);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        reportShortfall("scheduler", _action->fired, _tasks.size());
        return seconds;
    }

private:
    const std::vector<int64>& _delays;
    std::shared_ptr<qvbench::CountingAction> _action;
    std::vector<std::shared_ptr<TimedTask>> _tasks;
    qvbench::CommBenchScheduler _scheduler;
};

void compareTimers(const char* kind, const std::vector<int64>& delays)
{
    ProjectTimers project(delays);
    qvbench::LibeventTimers peer(std::vector<std::int64_t>(delays.begin(), delays.end()));
    char work[64];
    std::snprintf(work, sizeof work, "comm timers, %s, %zuk armed then run", kind, delays.size() / 1000);
    qvbench::printRow(qvbench::compareSelfTimed(
                          work, [&] { return project.armAndRun(); },
                          [&] {
                              const double seconds = peer.armAndRun();
                              reportShortfall("libevent", peer.fired(), delays.size());
                              return seconds;
                          }),
                      "libevent");
}

std::vector<int64> randomDelays(size_t count)
{
    std::mt19937 generator(static_cast<unsigned>(count));
    std::uniform_int_distribution<int64> delay(1, kLongestDelay);
    std::vector<int64> delays(count);
    for (int64& value : delays) value = delay(generator);
    return delays;
}

} // namespace

int main(int argc, char** argv)
{
    // `--only posting` or `--only timers` runs those rows alone (for profiling).
    const std::string only = argc == 3 && std::strcmp(argv[1], "--only") == 0 ? argv[2] : "";
    qvbench::warmHeap();
    if (only.empty() || only == "posting") comparePosting(1000000);
    if (!only.empty() && only != "timers") return 0;
    for (size_t count : {size_t{100000}, size_t{1000000}}) {
        compareTimers("one delay", std::vector<int64>(count, kLongestDelay));
    }
    for (size_t count : {size_t{10000}, size_t{100000}}) compareTimers("random delays", randomDelays(count));
    return 0;
}
