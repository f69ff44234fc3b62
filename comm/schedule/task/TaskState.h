#pragma once
// The run states of a task and the moves between them.

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::schedule::task {

class TaskState
{
public:
    enum : int32 { kNew = 0, kScheduled = 1, kRunning = 2, kRan = 3, kCancelled = 4 };

    // Applies a requested move to state: the same state, 2000 unchanged; 4 from
    // any state; 3 asked of a cancelled task, 2000 and it stays cancelled; 0->1,
    // 1->2, 2->3 and 3->1 (a periodic task scheduled again); anything else 2019,
    // unchanged. Inline: every task makes three moves.
    static int32 transition(int32& state, int32 requested)
    {
        if (requested == state) return QvError::eNoError;
        if (requested == kCancelled) {
            state = kCancelled;
            return QvError::eNoError;
        }
        if (state == kCancelled && requested == kRan) return QvError::eNoError;
        const bool allowed = (state == kNew && requested == kScheduled) ||
                             (state == kScheduled && requested == kRunning) ||
                             (state == kRunning && requested == kRan) ||
                             (state == kRan && requested == kScheduled);
        if (!allowed) return QvError::eBadStatus;
        state = requested;
        return QvError::eNoError;
    }
};

} // namespace comm::schedule::task
