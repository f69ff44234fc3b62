#pragma once
// An action that runs a function. Cancelling drops the function at once, so the
// state it holds (often a shared pointer to its owner) is released before the
// task leaves its schedule; a cancel that comes while the function runs (from
// another thread, or from the function itself) leaves the drop to the run's end.

#include <functional>
#include <memory>
#include <mutex>

#include "comm/schedule/task/AbstractAction.h"

namespace comm::schedule::task {

class FunctionAction : public AbstractAction
{
public:
    using Function = std::function<int32()>;

    FunctionAction(int32 actionType, Function function);

    // A generic action (type 0) over the function: 2000, or 2004 when none was made.
    static int32 create(Function function, std::shared_ptr<FunctionAction>& out);

    // 2028 when cancelled; the function's failure code; any other answer 2000.
    int32 run() override;
    // Sets the flag and drops the function, or leaves that to a run in progress.
    void cancel() override;

private:
    std::mutex _mutex; // guards the function and the running flag, never held across a run
    Function _function;
    bool _running = false;
};

} // namespace comm::schedule::task
