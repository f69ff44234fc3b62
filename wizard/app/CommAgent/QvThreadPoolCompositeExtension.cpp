/*
 * Batches tasks into composite tasks on a shared pool. The last queued composite is held only
 * weakly. When it is gone, or its add refuses the task, a fresh composite holding the task is
 * queued and remembered. The mutex keeps this check-then-queue step whole, so tasks keep their
 * order.
 */
#include "wizard/app/CommAgent/QvThreadPoolCompositeExtension.h"

#include "runtime/Shared/Threads/CCompositeTask.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

QvThreadPoolCompositeExtension::QvThreadPoolCompositeExtension(std::shared_ptr<QvDynamicThreadPool> pool)
    : _pool(std::move(pool)), _compositeTaskMutex(u"QvThreadPoolCompositeExtension::_compositeTaskMutex")
{
}

QvResult QvThreadPoolCompositeExtension::addTask(std::shared_ptr<QvTask> task)
{
    if (!_pool) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    QvMutexLock lock(_compositeTaskMutex);
    if (const std::shared_ptr<CCompositeTask> current = _current.lock(); current && current->add(task)) {
        return QvResult(QvError::eNoError);
    }
    auto composite = std::make_shared<CCompositeTask>();
    // A fresh composite that refuses its first task is reported as a failed precondition.
    if (!composite->add(std::move(task))) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    const QvResult queued = _pool->addTask(composite);
    if (queued.failed()) return QvResult::errorReturned(queued, QV_LOCATION);
    _current = composite;
    return QvResult(QvError::eNoError);
}
