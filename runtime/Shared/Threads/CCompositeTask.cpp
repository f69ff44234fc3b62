#include "runtime/Shared/Threads/CCompositeTask.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "runtime/Shared/Threads/QvThread.h"

CCompositeTask::CCompositeTask() : QvTask(u"CompositeTask", 0), _mutex(u"CCompositeTask::_mutex") {}

CCompositeTask::~CCompositeTask() = default;

bool CCompositeTask::add(std::shared_ptr<QvTask> task)
{
    if (!task) return false;
    QvMutexLock lock(_mutex);
    if (_closed) return false;
    _tasks.push_back(std::move(task));
    return true;
}

std::shared_ptr<QvTask> CCompositeTask::_takeNext()
{
    QvMutexLock lock(_mutex);
    if (_tasks.empty()) {
        _closed = true;
        return nullptr;
    }
    std::shared_ptr<QvTask> next = std::move(_tasks.front());
    _tasks.pop_front();
    return next;
}

void CCompositeTask::run(QvResult& result, QvThread& thread)
{
    QvResult last(QvError::eNoError);
    // The stop request is checked before a task is taken, so that no task is
    // taken off the queue and then left unrun.
    while (!thread.isStopRequested()) {
        const std::shared_ptr<QvTask> next = _takeNext();
        if (!next) break;
        int32 disposition = kGoOn;
        last = next->execute(thread, disposition);
    }
    result = last;
}
