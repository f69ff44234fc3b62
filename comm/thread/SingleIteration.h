#pragma once
// One run of an iteration, for an executor: it stores the iteration's result
// (2013 until it ran, 2028 when cancelled before) and calls its notifiable when
// done. Any thread may cancel it; a run that started cannot be cancelled. The
// thread inside the run is recorded, so that it can tell it is waiting on itself.

#include <memory>
#include <mutex>
#include <thread>

#include "comm/notify/INotifiable.h"
#include "comm/thread/IRunnable.h"

namespace comm::thread {

class SingleIteration final : public IRunnable
{
public:
    SingleIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<notify::INotifiable> done);

    // 2014 when done already, 2012 while running; else the iteration's failure or 2000.
    int32 run() override;
    int32 result() const;
    bool isDone() const;
    void cancel();
    // For an executor that drops the run: settles as a cancelled run that never
    // started (2028, done, the notifiable called).
    void skip();
    // True on the thread that is inside the iteration's run.
    bool runsOnCallingThread() const;

private:
    mutable std::mutex _mutex;
    std::shared_ptr<IRunnable> _iteration;
    std::shared_ptr<notify::INotifiable> _done;
    int32 _result = 2013;
    std::thread::id _runner;
    bool _running = false;
    bool _finished = false;
    bool _cancelled = false;
};

} // namespace comm::thread
