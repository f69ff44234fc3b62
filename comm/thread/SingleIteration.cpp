/*
 * Runs the wrapped iteration at most once, under a mutex. run claims the run and records the
 * calling thread, calls the iteration outside the lock, then stores its code, marks the run
 * finished and takes the notifiable out. The notifiable is therefore called once, after the lock
 * is released. cancel only takes effect before a run begins, and skip uses it so that a dropped
 * run still settles and notifies.
 */
#include "comm/thread/SingleIteration.h"

namespace comm::thread {

SingleIteration::SingleIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<notify::INotifiable> done)
    : _iteration(std::move(iteration)), _done(std::move(done))
{
}

int32 SingleIteration::run()
{
    std::shared_ptr<IRunnable> iteration;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (_finished)
            return 2014;
        if (_running)
            return 2012;
        if (_cancelled) {
            _result = 2028;
        } else {
            _running = true;
            _runner = std::this_thread::get_id();
            iteration = _iteration;
        }
    }
    const int32 code = iteration ? iteration->run() : 2028;
    std::shared_ptr<notify::INotifiable> done;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        if (iteration)
            _result = code;
        _running = false;
        _runner = std::thread::id();
        _finished = true;
        done = std::move(_done);
        _done.reset();
    }
    // The notifiable is called without the mutex held, so it may call result or isDone without
    // blocking on the non-recursive mutex.
    if (done)
        done->notify();
    // Success codes are folded into 2000. For example, an iteration answering 2005 returns 2005,
    // while a cancelled run returns 2000 even though result holds 2028.
    return code > 2000 && iteration ? code : 2000;
}

int32 SingleIteration::result() const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _result;
}

bool SingleIteration::isDone() const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _finished;
}

void SingleIteration::cancel()
{
    std::lock_guard<std::mutex> guard(_mutex);
    if (!_running && !_finished) {
        _cancelled = true;
        _result = 2028;
    }
}

void SingleIteration::skip()
{
    cancel();
    run();
}

bool SingleIteration::runsOnCallingThread() const
{
    std::lock_guard<std::mutex> guard(_mutex);
    return _running && _runner == std::this_thread::get_id();
}

} // namespace comm::thread
