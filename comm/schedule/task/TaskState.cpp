/*
 * Checks one state move. An allowed move changes state; any other leaves it and answers
 * eBadStatus.
 */
#include "comm/schedule/task/TaskState.h"

#include "runtime/Shared/Code/QvResult.h"

namespace comm::schedule::task {

int32 TaskState::transition(int32& state, int32 requested)
{
    if (requested == state) return QvError::eNoError;
    if (requested == kCancelled) {
        state = kCancelled;
        return QvError::eNoError;
    }
    // A cancelled task asked for ran succeeds but stays cancelled, so a cancel during a run does
    // not surface as a failure.
    if (state == kCancelled && requested == kRan) return QvError::eNoError;
    const bool allowed = (state == kNew && requested == kScheduled) ||
                         (state == kScheduled && requested == kRunning) ||
                         (state == kRunning && requested == kRan) ||
                         (state == kRan && requested == kScheduled);
    if (!allowed) return QvError::eBadStatus;
    state = requested;
    return QvError::eNoError;
}

} // namespace comm::schedule::task
