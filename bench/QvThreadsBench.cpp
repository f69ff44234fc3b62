// Speed of the runtime's locks and executors: a QvMutex lock with its owner
// record, a QvCriticalSection, a task's round trip through a worker thread
// and through a pool, and a worker thread's start and stop.

#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"

namespace {

void BM_QvMutexLockUnlock(benchmark::State& state)
{
    QvMutex mutex(u"bench");
    for (auto _ : state) {
        mutex.lock();
        mutex.unlock();
    }
}
BENCHMARK(BM_QvMutexLockUnlock);

void BM_QvCriticalSectionLockUnlock(benchmark::State& state)
{
    QvCriticalSection section;
    for (auto _ : state) {
        section.lock();
        section.unlock();
    }
}
BENCHMARK(BM_QvCriticalSectionLockUnlock);

void BM_WorkerThreadTaskRoundTrip(benchmark::State& state)
{
    QvWorkerThread worker(u"BenchWorker", QvThread::kComNone);
    worker.start();
    for (auto _ : state) {
        auto task = std::make_shared<QvEmptyTask>();
        worker.addTask(task);
        task->waitForCompletion(QvSync::kInfinite);
    }
    worker.stop();
}
BENCHMARK(BM_WorkerThreadTaskRoundTrip);

// An idle worker started and stopped: stop ends when the thread does.
void BM_WorkerThreadStartStop(benchmark::State& state)
{
    for (auto _ : state) {
        QvWorkerThread worker(u"BenchWorker", QvThread::kComNone);
        worker.start();
        worker.stop();
    }
}
BENCHMARK(BM_WorkerThreadStartStop)->Unit(benchmark::kMicrosecond);

void BM_PoolTaskRoundTrip(benchmark::State& state)
{
    QvDynamicThreadPool pool(u"BenchPool", 1, 10, 1000);
    for (auto _ : state) {
        auto task = std::make_shared<QvEmptyTask>();
        pool.addTask(task);
        task->waitForCompletion(QvSync::kInfinite);
    }
    pool.stop();
}
BENCHMARK(BM_PoolTaskRoundTrip);

} // namespace
