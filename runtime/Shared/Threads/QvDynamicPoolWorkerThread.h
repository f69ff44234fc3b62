#pragma once
// One worker of a QvDynamicThreadPool: takes the pool's tasks until it is asked
// to stop or, when it may end when idle, until it waited the pool's idle time
// without a task. Its log name is "<pool>(<index>)" while it waits and
// "<pool>(<index>)(<task>)(<task id>)" while it runs a task. Pool workers run
// task bodies directly: handleFailure is not asked.

#include <memory>

#include "runtime/Shared/Threads/QvThread.h"

class QvDynamicThreadPool;
class QvTask;

class QvDynamicPoolWorkerThread : public QvThread
{
public:
    // How often an idle worker looks at its idle time and stop request.
    static constexpr uint32 kIdleCheckMs = 1000;

    // index: the slot index + 1. countedIdle: the pool counted the new worker
    // idle already, so its first wait for a task does not count it again.
    QvDynamicPoolWorkerThread(QvDynamicThreadPool& pool, uint32 index, bool mayEndWhenIdle, bool countedIdle);
    ~QvDynamicPoolWorkerThread() override;

    uint32 getIndex() const { return _index; }

protected:
    QvResult run() override;

private:
    // The next task under the pool lock, or null when the worker is to end.
    std::shared_ptr<QvTask> _getNextTask();
    void _setLogName(const QvTask* task);

    QvDynamicThreadPool& _pool;
    const uint32 _index;
    const bool _mayEndWhenIdle;
    bool _countedIdle;   // only the worker's own thread reads and clears it
};
