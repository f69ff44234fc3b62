#pragma once
// The action type and cancelled flag every concrete action shares; the flag is
// atomic because cancel may come from another thread.

#include <atomic>

#include "comm/schedule/task/ITaskAction.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {

class AbstractAction : public ITaskAction
{
public:
    explicit AbstractAction(int32 actionType) : _type(actionType) {}

    int32 type() const override { return _type; }
    bool isCancelled() const override { return _cancelled.load(); }
    void cancel() override { _cancelled.store(true); }

protected:
    // 2028 once cancelled, else 2000; the first call of every run.
    int32 _checkCancelled() const { return isCancelled() ? QvError::eUserCanceled : QvError::eNoError; }

private:
    const int32 _type;
    std::atomic<bool> _cancelled{false};
};

} // namespace comm::schedule::task
