#pragma once
// The state of a task of one category. Its moves belong to the owning thread;
// a cancel may come from any thread, so it sets a flag of its own that the
// state answers above whatever the owner wrote. The owner's moves are then
// plain stores, not compare-and-swaps: a cancel that lands during a move is
// the same as one that lands just after it, and a cancelled task stays
// cancelled whatever the owner writes.

#include <atomic>

#include "comm/schedule/task/TaskState.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

template <int32 CategoryV, typename InterfaceT>
class AbstractTask : public InterfaceT
{
public:
    int32 category() const override { return CategoryV; }
    int32 state() const override
    {
        return _cancelled.load(std::memory_order_acquire) ? TaskState::kCancelled
                                                           : _state.load(std::memory_order_acquire);
    }
    // The own state is read without a virtual call: these run several times
    // for every task a schedule takes.
    bool canSchedule() const override
    {
        const int32 current = AbstractTask::state();
        return (current == TaskState::kNew || current == TaskState::kRan) && !this->isCancelled();
    }
    bool isPending() const override
    {
        return AbstractTask::state() == TaskState::kScheduled && !this->isCancelled();
    }
    int32 setState(int32 requested) override
    {
        if (requested == TaskState::kCancelled) {
            _markCancelled();
            return QvError::eNoError;
        }
        const int32 current = AbstractTask::state();
        int32 next = current;
        const int32 code = TaskState::transition(next, requested);
        // A cancelled task never moves: its flag stays and so does its state.
        if (next != current) _state.store(next, std::memory_order_release);
        return code;
    }

protected:
    void _markCancelled() { _cancelled.store(true); }

private:
    std::atomic<int32> _state{TaskState::kNew};   // written by the owning thread only
    std::atomic<bool> _cancelled{false};
};

} // namespace comm::schedule::task
