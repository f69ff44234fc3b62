#pragma once
// The listeners of one notifier, held weakly, told asynchronously: each
// notification becomes a task named "Callback" per living listener, queued on
// that listener's own composite extension over the plugin application's pool.
// So one listener hears its notifications in the order they were made, never on
// the notifying thread, while a slow listener does not hold up the others. A
// listener destroyed before its task runs is skipped; one removed meanwhile may
// still be called.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Strings/QvString.h"

class QvDynamicThreadPool;
class QvThreadPoolCompositeExtension;

class ListenersManagerBase
{
public:
    // The mutex is named after the manager with "::_lock" appended.
    ListenersManagerBase(const QvChar* name, std::shared_ptr<QvDynamicThreadPool> pool);
    ~ListenersManagerBase();
    ListenersManagerBase(const ListenersManagerBase&) = delete;
    ListenersManagerBase& operator=(const ListenersManagerBase&) = delete;

    // Frees the entry at the 1-based position; eNotFound (2008) when out of
    // range or free.
    QvResult removeAt(uint32 position);

protected:
    using Call = std::function<QvResult(void* listener)>;

    QvResult _add(std::shared_ptr<void> listener);
    QvResult _remove(const void* listener);
    QvResult _isRegistered(const void* listener);
    void _notify(const Call& call);

private:
    struct Entry
    {
        std::weak_ptr<void> listener;   // expired: the entry is free
        std::shared_ptr<QvThreadPoolCompositeExtension> extension;
    };

    // Call with _lock held. The entry whose listener is this object, or null.
    Entry* _find(const void* listener);

    const QvString _name;
    QvMutex _lock;
    const std::shared_ptr<QvDynamicThreadPool> _pool;
    std::vector<Entry> _entries;   // guarded by _lock
};

template <typename Listener>
class ListenersManager : public ListenersManagerBase
{
public:
    using ListenersManagerBase::ListenersManagerBase;

    // eNoError; ePreconditionFailed (2021) for null; eExists (2009) when registered.
    QvResult add(const std::shared_ptr<Listener>& listener) { return _add(listener); }
    // eNoError; eNotFound (2008) when not registered.
    QvResult remove(const std::shared_ptr<Listener>& listener) { return _remove(listener.get()); }
    // QvStatus::eYes or eNo; ePreconditionFailed (2021) for null.
    QvResult isRegistered(const std::shared_ptr<Listener>& listener) { return _isRegistered(listener.get()); }

    // Queues the call for every living listener; a call that fails is logged at
    // level 2 when it runs.
    void notify(std::function<QvResult(Listener&)> call)
    {
        _notify([call = std::move(call)](void* listener) { return call(*static_cast<Listener*>(listener)); });
    }
};
