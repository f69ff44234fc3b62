/*
 * Keeps one queue per thread. The queue is made lazily by currentQueue and held in the thread's
 * record. It is also listed by thread id in a process-wide directory through a weak pointer, so
 * other threads can post to it. A post or post-quit appends under the queue's lock and sets a
 * new-input flag, which makes the queue a signalled kernel object; each peek clears that flag. A
 * message wait adds the caller's queue as the last wait object, so the index after the caller's
 * objects reports new input.
 */
#include "platform/message/MessageQueue.h"

#include "platform/sync/ThreadRecord.h"
#include "platform/sync/Wait.h"

#include <array>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace platform::message {

namespace {

// One thread's queue. As a kernel object it is signalled while it holds input
// that no peek has seen; waking a wait does not count as seeing it.
class ThreadMessageQueue final : public sync::KernelObject
{
public:
    explicit ThreadMessageQueue(uint32_t threadId) : _threadId(threadId) {}
    ~ThreadMessageQueue() override;

    void post(const Message& message)
    {
        std::lock_guard guard(_stateLock);
        _messages.push_back(message);
        // The flag is set before the waiters are woken, and under the same lock, so a woken wait
        // finds the queue signalled.
        _newInput = true;
        _wakeWaiters();
    }

    void postQuit(int32_t exitCode)
    {
        std::lock_guard guard(_stateLock);
        // Only one quit is held: a second call before it is taken replaces the exit code.
        _quitPending = true;
        _quitCode = exitCode;
        _newInput = true;
        _wakeWaiters();
    }

    bool peek(Message& message, bool remove)
    {
        std::lock_guard guard(_stateLock);
        // Cleared on every peek, even one that finds nothing, so a later message wait blocks until
        // something newer is posted.
        _newInput = false;
        if (!_messages.empty()) {
            message = _messages.front();
            if (remove) _messages.pop_front();
            return true;
        }
        // The quit comes only after every posted message has been taken.
        if (!_quitPending) return false;
        // The exit code goes into wParam through a sign-extending cast: -1 becomes all bits set.
        message = Message{0, kWmQuit, static_cast<std::uintptr_t>(_quitCode), 0};
        // A peek without removal leaves the quit pending, so the next peek answers it again.
        if (remove) _quitPending = false;
        return true;
    }

protected:
    // Only peek clears _newInput; _acquireFor changes nothing, so a satisfied wait leaves the
    // queue signalled.
    bool _isSignalledFor(uint32_t) const override { return _newInput; }
    bool _acquireFor(uint32_t) override { return false; }

private:
    const uint32_t _threadId;
    std::deque<Message> _messages;   // guarded by _stateLock
    bool _quitPending = false;       // guarded by _stateLock
    int32_t _quitCode = 0;           // guarded by _stateLock
    bool _newInput = false;          // guarded by _stateLock
};

// The queues by thread id, for posting from other threads.
class QueueDirectory
{
public:
    static QueueDirectory& instance()
    {
        // Never deleted, so queue destructors can reach it at any time, even during process exit.
        static QueueDirectory* directory = new QueueDirectory;
        return *directory;
    }

    void add(uint32_t threadId, const std::shared_ptr<ThreadMessageQueue>& queue)
    {
        std::lock_guard guard(_lock);
        // Replaces any earlier entry under the same id, such as the expired one of an ended
        // thread.
        _queues[threadId] = queue;
    }

    std::shared_ptr<ThreadMessageQueue> find(uint32_t threadId)
    {
        std::lock_guard guard(_lock);
        auto found = _queues.find(threadId);
        // lock() answers null for a queue already destroyed, so posting to an ended thread fails.
        return found == _queues.end() ? nullptr : found->second.lock();
    }

    void forget(uint32_t threadId)
    {
        std::lock_guard guard(_lock);
        auto found = _queues.find(threadId);
        // The id may already belong to a newer thread's queue.
        if (found != _queues.end() && found->second.expired()) _queues.erase(found);
    }

private:
    std::mutex _lock;
    std::unordered_map<uint32_t, std::weak_ptr<ThreadMessageQueue>> _queues;
};

ThreadMessageQueue::~ThreadMessageQueue()
{
    // The shared count is already zero when this runs, so this queue's own entry reads as expired
    // and is erased.
    QueueDirectory::instance().forget(_threadId);
}

ThreadMessageQueue& currentQueue()
{
    sync::ThreadRecord& self = sync::ThreadRecord::current();
    std::shared_ptr<sync::KernelObject>& slot = self.messageQueue();
    // The cast below assumes the slot holds a ThreadMessageQueue, which is what this branch
    // stores.
    if (!slot) {
        auto queue = std::make_shared<ThreadMessageQueue>(self.id());
        QueueDirectory::instance().add(self.id(), queue);
        slot = queue;
    }
    return static_cast<ThreadMessageQueue&>(*slot);
}

} // namespace

uint32_t postThreadMessage(uint32_t threadId, uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    std::shared_ptr<ThreadMessageQueue> queue = QueueDirectory::instance().find(threadId);
    // A thread that never peeked, posted a quit or waited has no queue; this fails rather than
    // creating one for it.
    if (!queue) return sync::kErrorInvalidThreadId;
    queue->post(Message{0, message, wParam, lParam});
    return sync::kErrorSuccess;
}

void postQuitMessage(int32_t exitCode)
{
    currentQueue().postQuit(exitCode);
}

bool peekMessage(Message& message, bool remove)
{
    return currentQueue().peek(message, remove);
}

std::intptr_t dispatchMessage(const Message&)
{
    return 0;
}

sync::WaitResult msgWaitForMultipleObjects(std::span<sync::KernelObject* const> objects, bool waitAll,
                                           uint32_t milliseconds)
{
    // With 63 objects the queue takes index 63, the last of the 64 places, so kWaitObject0 + 63
    // means new input.
    if (objects.size() > kMaximumMessageWaitObjects) return {sync::kWaitFailed, sync::kErrorInvalidParameter};
    std::array<sync::KernelObject*, sync::kMaximumWaitObjects> withQueue{};
    std::copy(objects.begin(), objects.end(), withQueue.begin());
    // Creates the caller's queue if needed, so a message wait alone makes posting to this thread
    // possible.
    withQueue[objects.size()] = &currentQueue();
    return sync::waitForMultipleObjects(std::span(withQueue.data(), objects.size() + 1), waitAll, milliseconds);
}

} // namespace platform::message
