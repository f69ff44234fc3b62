/*
 * Keeps one notifier's listeners and tells them through tasks. Each entry pairs a weak listener
 * pointer with a composite extension of its own. _add fills the first free slot or appends one,
 * while _remove and removeAt free a slot in place. _notify wraps the call in one
 * ListenerCallbackTask per living listener and queues it on that listener's extension. Every read
 * or change of the entries happens under _lock.
 */
#include "wizard/app/CommAgent/ListenersManager.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvMutexLock.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "wizard/app/CommAgent/QvThreadPoolCompositeExtension.h"

namespace {

// One listener's call, made only while the listener still lives.
class ListenerCallbackTask final : public QvTask
{
public:
    ListenerCallbackTask(std::weak_ptr<void> listener, std::function<QvResult(void*)> call)
        : QvTask(u"Callback", 0), _listener(std::move(listener)), _call(std::move(call))
    {
    }

    void run(QvResult& result, QvThread&) override
    {
        // Locking keeps the listener alive for the length of the call; a listener already
        // destroyed is skipped without a log line.
        if (const std::shared_ptr<void> listener = _listener.lock()) {
            const QvResult answer = _call(listener.get());
            if (answer.failed()) answer.logWarning(u"Listener callback failed");
        }
        // The failure is logged above; the composite goes on either way.
        result = QvResult(QvError::eNoError);
    }

private:
    const std::weak_ptr<void> _listener;
    const std::function<QvResult(void*)> _call;
};

QvString lockName(const QvChar* name)
{
    QvString text(name);
    text += u"::_lock";
    return text;
}

} // namespace

ListenersManagerBase::ListenersManagerBase(const QvChar* name, std::shared_ptr<QvDynamicThreadPool> pool)
    : _name(name), _lock(lockName(name).getText()), _pool(std::move(pool))
{
}

ListenersManagerBase::~ListenersManagerBase() = default;

// Entries are matched by the address of a living listener, so an expired entry never matches, even
// if a new object later takes the same address.
ListenersManagerBase::Entry* ListenersManagerBase::_find(const void* listener)
{
    for (Entry& entry : _entries) {
        const std::shared_ptr<void> held = entry.listener.lock();
        if (held && held.get() == listener) return &entry;
    }
    return nullptr;
}

QvResult ListenersManagerBase::_add(std::shared_ptr<void> listener)
{
    if (!listener) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    QvMutexLock lock(_lock);
    if (_find(listener.get()) != nullptr) return QvResult::errorReturned(QvError::eExists, QV_LOCATION);
    auto extension = std::make_shared<QvThreadPoolCompositeExtension>(_pool);
    // The first expired slot is reused before the vector grows: with entries [A, expired, B], a
    // new listener takes position 2.
    for (Entry& entry : _entries) {
        if (entry.listener.expired()) {
            entry = Entry{listener, std::move(extension)};
            return QvResult(QvError::eNoError);
        }
    }
    _entries.push_back(Entry{listener, std::move(extension)});
    return QvResult(QvError::eNoError);
}

QvResult ListenersManagerBase::_remove(const void* listener)
{
    QvMutexLock lock(_lock);
    Entry* entry = listener == nullptr ? nullptr : _find(listener);
    if (entry == nullptr) return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    *entry = Entry{};
    return QvResult(QvError::eNoError);
}

QvResult ListenersManagerBase::removeAt(uint32 position)
{
    QvMutexLock lock(_lock);
    // Positions are 1-based: position 3 reads _entries[2], and 0 or anything past the size is
    // refused.
    if (position == 0 || position > _entries.size() || _entries[position - 1].listener.expired()) {
        return QvResult::errorReturned(QvError::eNotFound, QV_LOCATION);
    }
    _entries[position - 1] = Entry{};
    return QvResult(QvError::eNoError);
}

QvResult ListenersManagerBase::_isRegistered(const void* listener)
{
    if (listener == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    QvMutexLock lock(_lock);
    return QvResult(_find(listener) != nullptr ? QvStatus::eYes : QvStatus::eNo);
}

void ListenersManagerBase::_notify(const Call& call)
{
    QvMutexLock lock(_lock);
    for (const Entry& entry : _entries) {
        if (entry.listener.expired()) continue;
        // The task gets its own copy of the weak pointer and the call, so it does not depend on
        // this entry once queued.
        const QvResult queued = entry.extension->addTask(std::make_shared<ListenerCallbackTask>(entry.listener, call));
        // A task that cannot be queued is logged under the manager's name, and the remaining
        // listeners are still notified.
        if (queued.failed()) queued.logWarning(u"%s", _name.getText());
    }
}
