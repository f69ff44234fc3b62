#pragma once
// One iteration handed to an executor as a SingleIteration; join waits until it
// is done (or stopped before it ran) and answers its result. The iteration's end
// stops the object, which wakes join. Guarded by "ExecutableIteration::Lock".

#include <memory>

#include "comm/thread/IExecutor.h"
#include "comm/thread/IJoinable.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/SingleIteration.h"
#include "comm/thread/StartableState.h"

namespace comm::thread {

class ExecutableIteration final : public IJoinable, public std::enable_shared_from_this<ExecutableIteration>
{
public:
    ExecutableIteration(std::shared_ptr<IExecutor> executor, std::shared_ptr<IRunnable> iteration);

    // 2019 when started before; 2002 without executor or iteration; else the
    // executor's answer.
    int32 start() override;
    int32 stop() override;
    // 2019 when never started; the iteration's failure; 2000 (also when cancelled).
    int32 join(int32 timeoutMs) override;

private:
    // Under the lock.
    bool _settled() const;

    std::shared_ptr<QvConditionalLock> _lock;
    StartableState _state;
    std::shared_ptr<IExecutor> _executor;
    std::shared_ptr<SingleIteration> _single;
    std::shared_ptr<IRunnable> _iteration;
};

} // namespace comm::thread
