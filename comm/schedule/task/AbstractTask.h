#pragma once
// The state of a task of one category. The state is atomic because cancel may
// come from another thread; everything else belongs to the owning thread.

#include <atomic>

#include "comm/schedule/task/TaskState.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

template <int32 CategoryV, typename InterfaceT>
class AbstractTask : public InterfaceT
{
public:
    int32 category() const override { return CategoryV; }
    int32 state() const override { return _state.load(); }
    bool canSchedule() const override
    {
        const int32 current = _state.load();
        return (current == TaskState::kNew || current == TaskState::kRan) && !this->isCancelled();
    }
    bool isPending() const override { return _state.load() == TaskState::kScheduled && !this->isCancelled(); }
    int32 setState(int32 requested) override
    {
        // A loop, because a cancel from another thread may land between the
        // read and the write; the move is then judged against the new state.
        int32 current = _state.load();
        for (;;) {
            int32 next = current;
            const int32 code = TaskState::transition(next, requested);
            if (next == current || _state.compare_exchange_weak(current, next)) return code;
        }
    }

protected:
    void _markCancelled() { _state.store(TaskState::kCancelled); }

private:
    std::atomic<int32> _state{TaskState::kNew};
};

} // namespace comm::schedule::task
