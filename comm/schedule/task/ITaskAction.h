#pragma once
// The work a task carries, with its cancelled flag. The action type picks the
// timed sub-schedule of a timed task.

#include "comm/thread/IRunnable.h"

namespace comm::schedule::task {

enum ActionType : int32
{
    kGenericAction = 0,
    kCleanupAction = 1,
    kSessionAction = 2,
    kRecordingAction = 3,
};
constexpr int32 kActionTypeCount = 4;

class ITaskAction : public comm::thread::IRunnable
{
public:
    virtual int32 type() const = 0;
    virtual bool isCancelled() const = 0;
    virtual void cancel() = 0;
};

} // namespace comm::schedule::task
