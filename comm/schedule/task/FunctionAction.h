#pragma once
// An action that runs a function. Cancelling drops the function at once, so the
// state it holds (often a shared pointer to its owner) is released before the
// task leaves its schedule.

#include <functional>
#include <memory>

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
    // Drops the function, then sets the flag. Called on the owning thread (the
    // function is not guarded against a concurrent run).
    void cancel() override;

private:
    Function _function;
};

} // namespace comm::schedule::task
