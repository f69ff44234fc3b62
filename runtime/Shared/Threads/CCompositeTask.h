#pragma once
// A task that runs a queue of tasks one after the other on the thread that runs
// it. Tasks may be added from other threads while it runs; the first time it
// finds its queue empty it closes and accepts no more.

#include <deque>
#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvTask.h"

class CCompositeTask : public QvTask
{
public:
    CCompositeTask();
    ~CCompositeTask() override;

    // Queues the task; false once the composite has closed, and for null.
    bool add(std::shared_ptr<QvTask> task);

    // Executes the queued tasks in order until the queue is empty (which closes
    // the composite) or the running thread is asked to stop (the tasks not yet
    // taken stay queued). result = the last executed task's result, eNoError
    // when none ran.
    void run(QvResult& result, QvThread& thread) override;

private:
    // The next task, or null after closing the composite on an empty queue.
    std::shared_ptr<QvTask> _takeNext();

    QvMutex _mutex;
    bool _closed = false;                         // guarded by _mutex
    std::deque<std::shared_ptr<QvTask>> _tasks;   // guarded by _mutex
};
