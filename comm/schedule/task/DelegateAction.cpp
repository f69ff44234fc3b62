/*
 * Forwards every call to the target. Without one, run answers ePreconditionFailed, the type is
 * generic, isCancelled is true and cancel does nothing.
 */
#include "comm/schedule/task/DelegateAction.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

int32 DelegateAction::run()
{
    return _target ? _target->run() : QvError::ePreconditionFailed;
}

int32 DelegateAction::type() const
{
    return _target ? _target->type() : kGenericAction;
}

bool DelegateAction::isCancelled() const
{
    return !_target || _target->isCancelled();
}

void DelegateAction::cancel()
{
    if (_target) _target->cancel();
}

} // namespace comm::schedule::task
