/*
 * A one-shot state machine: start moves from idle to running once, stop moves any state to
 * stopped, and the checks only read the state.
 */
#include "comm/thread/StartableState.h"

#include "runtime/Shared/Code/QvResult.h"

namespace comm::thread {

int32 StartableState::checkRunning() const
{
    return _state == kRunning ? QvError::eNoError : QvError::eBadStatus;
}

int32 StartableState::checkStarted() const
{
    return (_started || _state == kStopped) ? QvError::eNoError : QvError::eBadStatus;
}

int32 StartableState::start()
{
    if (_started || _state == kStopped) return QvError::eBadStatus;
    _state = kRunning;
    _started = true;
    return QvError::eNoError;
}

int32 StartableState::stop()
{
    _state = kStopped;
    return QvError::eNoError;
}

} // namespace comm::thread
