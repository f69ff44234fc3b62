/*
 * Implements the service table as a fixed array of shared service pointers, with each operation
 * holding the injected lock through ScopedSingularGuard. A service is started when installed and
 * stopped when removed only if it implements IStartable; any other service is treated as always
 * running. Results are QvError codes, where a value above eNoError is a failure and the first such
 * failure is kept when several stops run. stop closes the table, then detaches the config and
 * stats trees and drops both handles; the destructor calls stop, and a second close returns
 * eNoError without doing anything.
 */
#include "comm/app/service/ApplicationServices.h"

#include "comm/thread/SingularGuard.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::app::service {

namespace {

bool isServiceIndex(int32 index)
{
    return index >= 0 && index < ApplicationServices::kServiceCount;
}

// A service without a start and stop of its own is always running.
comm::thread::IStartable* startableOf(const ApplicationServices::ServicePtr& service)
{
    // dynamic_cast yields null for a service without IStartable, so start and stop are skipped and
    // eNoError is returned.
    return dynamic_cast<comm::thread::IStartable*>(service.get());
}

int32 startService(const ApplicationServices::ServicePtr& service)
{
    comm::thread::IStartable* startable = startableOf(service);
    return startable ? startable->start() : QvError::eNoError;
}

int32 stopService(const ApplicationServices::ServicePtr& service)
{
    comm::thread::IStartable* startable = startableOf(service);
    return startable ? startable->stop() : QvError::eNoError;
}

int32 firstFailure(int32 kept, int32 next)
{
    // Once kept is a failure it wins, so the first failing stop in descending order is reported;
    // for example, failures at index 5 and then at 1 report index 5's code.
    return kept > QvError::eNoError ? kept : next;
}

} // namespace

ApplicationServices::ApplicationServices(std::shared_ptr<comm::thread::ILockable> lock,
                                         std::shared_ptr<time::ITimeProvider> timeProvider,
                                         std::shared_ptr<ApplicationServicesConfig> config,
                                         std::shared_ptr<ApplicationServicesStats> stats)
    : _lock(std::move(lock)), _timeProvider(std::move(timeProvider)), _config(std::move(config)),
      _stats(std::move(stats))
{
}

ApplicationServices::~ApplicationServices()
{
    stop();
}

bool ApplicationServices::hasService(int32 index) const
{
    const comm::thread::ScopedSingularGuard guard(_lock);
    return isServiceIndex(index) && _services[static_cast<std::size_t>(index)] != nullptr;
}

int32 ApplicationServices::getService(int32 index, ServicePtr& out) const
{
    out.reset();
    const comm::thread::ScopedSingularGuard guard(_lock);
    if (!isServiceIndex(index))
        return QvError::eBadIndex;
    out = _services[static_cast<std::size_t>(index)];
    return out ? QvError::eNoError : QvError::eNotInitialized;
}

int32 ApplicationServices::setService(int32 index, ServicePtr service)
{
    // A null service is turned away before the lock is taken; every other check runs under it.
    if (!service)
        return QvError::eNullPointer;
    const comm::thread::ScopedSingularGuard guard(_lock);
    if (_closed)
        return QvError::eBadState;
    if (!isServiceIndex(index))
        return QvError::eBadIndex;
    ServicePtr& entry = _services[static_cast<std::size_t>(index)];
    if (entry)
        return QvError::eExists;
    // The service is started under the lock before it is stored; if start fails, the entry stays
    // empty and start's code is returned.
    const int32 started = startService(service);
    if (started > QvError::eNoError)
        return started;
    entry = std::move(service);
    return QvError::eNoError;
}

int32 ApplicationServices::removeService(int32 index)
{
    const comm::thread::ScopedSingularGuard guard(_lock);
    if (!isServiceIndex(index))
        return QvError::eBadIndex;
    // The service is taken out of its entry before its stop runs, so the table never holds a
    // service that is being stopped.
    const ServicePtr removed = std::move(_services[static_cast<std::size_t>(index)]);
    _services[static_cast<std::size_t>(index)].reset();
    if (!removed)
        return QvError::eNotFound;
    return stopService(removed);
}

int32 ApplicationServices::clear()
{
    const comm::thread::ScopedSingularGuard guard(_lock);
    return _closed ? QvError::eNoError : _clearEntries();
}

int32 ApplicationServices::close()
{
    const comm::thread::ScopedSingularGuard guard(_lock);
    if (_closed)
        return QvError::eNoError;
    const int32 cleared = _clearEntries();
    _closed = true;
    return cleared;
}

int32 ApplicationServices::_clearEntries()
{
    int32 result = QvError::eNoError;
    // Goes from the highest index down, so io stops before scheduling, queues, statistics and
    // configuration.
    for (int32 index = kServiceCount - 1; index >= 0; --index) {
        const ServicePtr removed = std::move(_services[static_cast<std::size_t>(index)]);
        _services[static_cast<std::size_t>(index)].reset();
        if (removed)
            result = firstFailure(result, stopService(removed));
    }
    return result;
}

int32 ApplicationServices::start()
{
    // Starts no services; it only checks that both handles are present and complete.
    const bool complete = _config && _stats && _config->isComplete() && _stats->isComplete();
    return complete ? QvError::eNoError : QvError::eVerifyFailed;
}

int32 ApplicationServices::stop()
{
    // close takes and releases the lock on its own, so the guard below is taken only after close
    // returns, never nested inside it.
    const int32 closed = close();
    const comm::thread::ScopedSingularGuard guard(_lock);
    // The trees the handles were built with belong to these services.
    if (_config && _config->tree()) {
        _config->keepTree(nullptr);
        _config->dropTree();
    }
    if (_stats && _stats->tree()) {
        _stats->keepTree(nullptr);
        _stats->dropTree();
    }
    _config.reset();
    _stats.reset();
    return closed;
}

int32 ApplicationServices::lock()
{
    // Without a lock, eNotInitialized is returned instead of locking.
    return _lock ? _lock->lock() : QvError::eNotInitialized;
}

int32 ApplicationServices::unlock()
{
    return _lock ? _lock->unlock() : QvError::eNotInitialized;
}

} // namespace comm::app::service
