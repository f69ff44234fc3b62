/*
 * Hands resource units to queued agents through grant passes that run on the semaphore's own
 * worker thread. request inserts into a list ordered by priority. release posts a _grantPass,
 * which adds the units back and walks the queue under _lock. The walk starts again from the head
 * whenever cancel or cancelAll changes the queue during it. The listener hears grantPending before
 * a pass is posted and grantDone after it. Instances come only from create, because release calls
 * weak_from_this.
 */
#include "wizard/lib/Scenario/CResourceSemaphore.h"

#include <thread>

#include "comm/thread/QvMethodTask.h"
#include "runtime/Shared/Threads/QvMutexLock.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"

std::shared_ptr<CResourceSemaphore> CResourceSemaphore::create(int32 units)
{
    return std::shared_ptr<CResourceSemaphore>(new CResourceSemaphore(units));
}

CResourceSemaphore::CResourceSemaphore(int32 units)
    : _freeUnits(units),
      _worker(std::make_unique<QvWorkerThread>(u"CResourceSemaphore::WORKER", QvThread::kComMultithreaded))
{
    _worker->start();
}

CResourceSemaphore::~CResourceSemaphore()
{
    // If the destructor runs on the worker itself, joining there would wait on its own thread.
    // Instead the worker moves into a detached thread that joins it once the pass returns.
    uint32 self = 0;
    QvThread::getCurrentThreadId(&self);
    if (self != _worker->getThreadId()) {
        _worker->requestStop();
        _worker->join(QvThread::kInfinite, false, true);
        return;
    }
    // The pass that let the last owner go still runs on this very thread: the
    // worker object must outlive it, so another thread waits for its end.
    _worker->requestStop();
    std::thread([worker = std::shared_ptr<QvWorkerThread>(std::move(_worker))] {
        worker->join(QvThread::kInfinite, false, true);
    }).detach();
}

void CResourceSemaphore::request(int32 priority, const std::shared_ptr<IResourceAgent>& agent)
{
    QvMutexLock lock(_lock);
    if (_cancelled) return;
    auto at = _queue.begin();
    while (at != _queue.end() && at->priority <= priority) ++at;
    _queue.insert(at, Request{priority, agent});
}

bool CResourceSemaphore::cancel(const IResourceAgent* agent)
{
    QvMutexLock lock(_lock);
    for (auto at = _queue.begin(); at != _queue.end(); ++at) {
        // A request whose agent has expired yields null here, so it never matches a non-null
        // agent.
        const std::shared_ptr<IResourceAgent> queued = at->agent.lock();
        if (queued.get() != agent) continue;
        _queue.erase(at);
        // cancel may be called from inside run on the worker, erasing the very node the walk
        // stands on; the flag makes that walk stop and start again.
        _restart = true;
        return true;
    }
    return false;
}

void CResourceSemaphore::release(int32 units)
{
    // grantPending comes before the task is posted, so the listener knows about the pass before it
    // can run.
    if (const std::shared_ptr<IGrantListener> listener = _lockListener()) listener->grantPending();
    _worker->addTask(std::make_shared<comm::thread::QvMethodTask<CResourceSemaphore, int32>>(
        weak_from_this(), &CResourceSemaphore::_grantPass, units));
}

void CResourceSemaphore::setListener(std::weak_ptr<IGrantListener> listener)
{
    std::lock_guard guard(_listenerLock);
    _listener = std::move(listener);
}

void CResourceSemaphore::cancelAll()
{
    QvMutexLock lock(_lock);
    _cancelled = true;
    _queue.clear();
    _restart = true;
}

void CResourceSemaphore::_grantPass(int32 units)
{
    {
        QvMutexLock lock(_lock);
        // Units are counted even after cancelAll; the queue is then empty, so nothing receives
        // them.
        _freeUnits += units;
        // Repeats walks until one reaches the end without a restart.
        while (!_walkOnce()) {
        }
    }
    // grantDone is called after _lock is released.
    if (const std::shared_ptr<IGrantListener> listener = _lockListener()) listener->grantDone();
}

bool CResourceSemaphore::_walkOnce()
{
    _restart = false;
    for (auto at = _queue.begin(); at != _queue.end();) {
        const std::shared_ptr<IResourceAgent> agent = at->agent.lock();
        if (!agent) {   // its owner dropped it: nobody will ever run it
            at = _queue.erase(at);
            continue;
        }
        const int32 cost = agent->getResourceCost();
        // A cost of 0, or one above the free units, is passed over so that later, cheaper requests
        // may still run. Units are taken only when run accepts them. For example, with 3 units
        // free and costs 5 then 2, the 5 is skipped, the 2 runs and 1 unit is left.
        if (cost > 0 && cost <= _freeUnits && agent->run(cost)) _freeUnits -= cost;
        // Checked before ++at because run may have erased the entry at.
        if (_restart) return false;
        ++at;
    }
    return true;
}

std::shared_ptr<IGrantListener> CResourceSemaphore::_lockListener()
{
    std::lock_guard guard(_listenerLock);
    return _listener.lock();
}
