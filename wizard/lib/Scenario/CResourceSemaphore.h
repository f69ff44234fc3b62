#pragma once
// Hands out resource units to queued agents. Requests queue by priority (equal
// priorities in arrival order); a grant pass on the semaphore's own worker runs
// every queued agent whose cost fits the free units, passing over the rest so a
// cheaper request behind them may run first. Agents leave the queue themselves
// (cancel) from inside run, which re-enters the lock on the same thread.

#include <list>
#include <memory>
#include <mutex>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/lib/Scenario/IResourceAgent.h"

class QvWorkerThread;

class CResourceSemaphore : public std::enable_shared_from_this<CResourceSemaphore>
{
public:
    static constexpr int32 kMaxUnits = 10;

    // The grant passes hold the semaphore weakly: it lives in a shared pointer.
    static std::shared_ptr<CResourceSemaphore> create(int32 units);
    // Stops the worker and waits for it, unless this runs on the worker itself
    // (the last owner let go during a pass): then it only asks it to stop.
    ~CResourceSemaphore();
    CResourceSemaphore(const CResourceSemaphore&) = delete;
    CResourceSemaphore& operator=(const CResourceSemaphore&) = delete;

    void request(int32 priority, const std::shared_ptr<IResourceAgent>& agent);
    // Removes the agent's first request: true when there was one.
    bool cancel(const IResourceAgent* agent);
    // Gives units back and posts a grant pass; release(0) only posts the pass.
    void release(int32 units);
    void setListener(std::weak_ptr<IGrantListener> listener);
    // The sequence was cancelled: empties the queue and refuses later requests,
    // so no grant pass runs an agent again; units given back are only counted.
    // Waits for a grant pass that is running.
    void cancelAll();

private:
    struct Request
    {
        int32 priority;
        std::weak_ptr<IResourceAgent> agent;
    };

    explicit CResourceSemaphore(int32 units);
    void _grantPass(int32 units);
    // One walk from the head; false when it ended because a request left the queue.
    bool _walkOnce();
    std::shared_ptr<IGrantListener> _lockListener();

    QvMutex _lock{u"CResourceSemaphore::_lock"};
    int32 _freeUnits;                 // guarded by _lock
    std::list<Request> _queue;        // guarded by _lock
    bool _restart = false;            // guarded by _lock
    bool _cancelled = false;          // guarded by _lock
    std::mutex _listenerLock;
    std::weak_ptr<IGrantListener> _listener;   // guarded by _listenerLock
    std::unique_ptr<QvWorkerThread> _worker;
};
