#pragma once
// Runs the tasks handed to it one after the other, in the order given, on some
// thread of a pool: while the composite task it queued last still accepts tasks
// they join it; once that composite has closed (its queue ran empty, so every
// task in it has run) a new composite is queued. Several extensions over one
// pool run in parallel.

#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"

class CCompositeTask;
class QvDynamicThreadPool;
class QvTask;

class QvThreadPoolCompositeExtension
{
public:
    // A null pool makes an extension that refuses every task.
    explicit QvThreadPoolCompositeExtension(std::shared_ptr<QvDynamicThreadPool> pool);
    QvThreadPoolCompositeExtension(const QvThreadPoolCompositeExtension&) = delete;
    QvThreadPoolCompositeExtension& operator=(const QvThreadPoolCompositeExtension&) = delete;

    // eNoError; ePreconditionFailed (2021) without a pool; the pool's failure
    // with context when a new composite cannot be queued (the pool stopped).
    QvResult addTask(std::shared_ptr<QvTask> task);

private:
    const std::shared_ptr<QvDynamicThreadPool> _pool;
    QvMutex _compositeTaskMutex;
    std::weak_ptr<CCompositeTask> _current;   // guarded by _compositeTaskMutex
};
