#pragma once
// Runs one schedulable that performs its idle wait itself (the runner of a bound
// thread whose scheduler waits internally); the time of each run is added to
// "totalTime" of the idle statistics. Used from the one thread that drives it.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "comm/schedule/IScheduler.h"
#include "comm/thread/IRunnable.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/IdleStats.h"
#include "comm/thread/StartableState.h"

namespace comm::schedule::thread {

class ServiceRunner final : public comm::thread::IRunnable, public comm::thread::IStartable, public notify::INotifiable
{
public:
    explicit ServiceRunner(std::shared_ptr<IdleStats> stats = nullptr) : _stats(std::move(stats)) {}

    int32 start() override { return _state.start(); }
    // Also lets go of the target.
    int32 stop() override;
    // 2019 when stopped; 2009 when set already; 2002 empty.
    int32 setTarget(std::shared_ptr<IScheduler> target);
    void clearTarget(const std::shared_ptr<IScheduler>& target);
    // 2028 once stopped; 2019 before start; 2021 without target; else runs it, 2000.
    int32 run() override;
    void notify() override {}

private:
    comm::thread::StartableState _state;
    std::shared_ptr<IScheduler> _target;
    std::shared_ptr<IdleStats> _stats;
};

} // namespace comm::schedule::thread
