/*
 * Runs posted callables on a small pool of worker threads that share one queue, one mutex and one
 * condition variable. post appends an item and wakes a single worker. Each worker takes the oldest
 * item, may sleep a seeded random time, and then runs the item outside the lock. Items therefore
 * start in arrival order, but with more than one thread they can finish in a different order.
 * Destruction sets the stop flag, wakes every worker and joins them all.
 */
#pragma once
// Threads standing in for the test library's: they run posted work, such as a
// test's results and end, in arrival order, optionally each after a random
// short delay.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace qvtest {

class EndThreads
{
public:
    explicit EndThreads(int threads = 3, bool randomDelays = true) : _randomDelays(randomDelays)
    {
        // Each worker seeds its generator with its own index, so the sequence of delays each
        // worker draws is the same in every run.
        for (int i = 0; i < threads; ++i) _threads.emplace_back([this, i] { _loop(i); });
    }
    ~EndThreads()
    {
        {
            std::lock_guard guard(_lock);
            _stopping = true;
        }
        _changed.notify_all();
        for (std::thread& thread : _threads) thread.join();
    }
    EndThreads(const EndThreads&) = delete;
    EndThreads& operator=(const EndThreads&) = delete;

    void post(std::function<void()> work)
    {
        {
            std::lock_guard guard(_lock);
            _work.push_back(std::move(work));
        }
        _changed.notify_one();
    }

private:
    void _loop(int seed)
    {
        std::mt19937 random(seed);
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock guard(_lock);
                _changed.wait(guard, [&] { return _stopping || !_work.empty(); });
                // A worker returns only once the queue is empty, so work posted before destruction
                // still runs before the join completes.
                if (_work.empty()) return;
                work = std::move(_work.front());
                _work.pop_front();
            }
            // random() % 2000 gives a delay of 0 to 1999 microseconds, taken after the lock is
            // released so other workers can dequeue meanwhile.
            if (_randomDelays) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
            work();
        }
    }

    const bool _randomDelays;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _work;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

} // namespace qvtest
