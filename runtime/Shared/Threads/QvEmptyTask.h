#pragma once
// A task that does nothing: queued behind others, its completion shows that
// everything queued before it has run (QvWorkerThread::flush).

#include "runtime/Shared/Threads/QvTask.h"

class QvEmptyTask : public QvTask
{
public:
    QvEmptyTask();
    // result = eNoError.
    void run(QvResult& result, QvThread& thread) override;
};
