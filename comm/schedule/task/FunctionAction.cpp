/*
 * Runs a held function under a cancelled flag. The mutex guards only the function and the running
 * flag, never the call, so the function may cancel its own action. Whichever of run or cancel
 * comes last drops the function.
 */
#include "comm/schedule/task/FunctionAction.h"

#include <new>

namespace comm::schedule::task {

FunctionAction::FunctionAction(int32 actionType, Function function)
    : AbstractAction(actionType), _function(std::move(function))
{
}

int32 FunctionAction::create(Function function, std::shared_ptr<FunctionAction>& out)
{
    // An allocation failure leaves out empty, which is answered as eNoMemory below.
    try {
        out = std::make_shared<FunctionAction>(kGenericAction, std::move(function));
    } catch (const std::bad_alloc&) {
        out.reset();
    }
    return out ? QvError::eNoError : QvError::eNoMemory;
}

int32 FunctionAction::run()
{
    {
        std::lock_guard<std::mutex> guard(_mutex);
        const int32 cancelled = _checkCancelled();
        if (qvFailed(cancelled)) return cancelled;
        if (!_function) return QvError::eNoError;
        _running = true;
    }
    const int32 code = _function();
    Function released;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _running = false;
        // Swapping into a local destroys the dropped function only after the lock is released, so
        // whatever it keeps alive is freed outside the mutex.
        if (isCancelled()) released.swap(_function);
    }
    return qvFailed(code) ? code : QvError::eNoError;
}

void FunctionAction::cancel()
{
    Function released;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        AbstractAction::cancel();
        if (!_running) released.swap(_function);
    }
}

} // namespace comm::schedule::task
