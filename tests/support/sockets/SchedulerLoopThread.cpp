/*
 * Runs jobs on a scheduler driver's loop and blocks the test thread until each has run, by
 * wrapping the job in a task that fulfils a promise with the id of the thread that ran it.
 */
#include "tests/support/sockets/SchedulerLoopThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace sockets::jscheduler::test {

namespace {

class LoopJob final : public ISchedulerTask
{
public:
    explicit LoopJob(std::function<void(IScheduler&)> body) : _body(std::move(body)) {}
    void run(IScheduler& scheduler) override
    {
        _body(scheduler);
        // Set last, so a ready future means the body's effects are complete.
        done.set_value(std::this_thread::get_id());
    }
    std::promise<std::thread::id> done;

private:
    std::function<void(IScheduler&)> _body;
};

} // namespace

SchedulerLoopThread::SchedulerLoopThread(const QvChar* name) : _driver(name, 2)
{
    EXPECT_TRUE(_driver.start().succeeded());
    // An empty job is enough to learn the loop's thread id.
    thread = runOnLoop([](IScheduler&) {});
}

std::thread::id SchedulerLoopThread::runOnLoop(std::function<void(IScheduler&)> job,
                                              std::chrono::milliseconds reportAfter)
{
    auto task = std::make_shared<LoopJob>(std::move(job));
    std::future<std::thread::id> done = task->done.get_future();
    if (!_driver.injectTask(task, false).succeeded()) {
        ADD_FAILURE() << "the job could not be handed to the loop";
        // A default id, which equals no running thread's id.
        return {};
    }
    if (done.wait_for(reportAfter) != std::future_status::ready) {
        ADD_FAILURE() << "the loop did not run the job within " << reportAfter.count() << " ms; waiting for it";
    }
    return done.get();
}

} // namespace sockets::jscheduler::test
