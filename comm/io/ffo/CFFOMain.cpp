/*
 * Holds the process's fail-over groups, their connections, their timed tasks and their queued
 * reconnect requests, plus one process-wide installed registry that callers fetch with current.
 * Groups are found or created by their key list and kept in a visit order; the next visit time
 * moves earlier or later as groups come and go. Timers and the group list share _lock, while
 * reconnect requests sit under _requestLock, which is taken inside _lock whenever both are held,
 * and are handed to a waiting consumer through a condition variable. Tasks, listeners and the idle
 * checks of other groups are called outside the locks.
 */
#include "comm/io/ffo/CFFOMain.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <random>

#include "comm/io/ffo/FFOGroup.h"
#include "comm/logging/Log.h"
#include "sockets/JInet/Assembly/JInetInterface.h"

namespace comm::io::ffo {

namespace {

// With n groups the visit interval is taken as this divided by n, and _visitDue moves by the
// change in that interval whenever the count changes.
constexpr int64 kVisitMicroseconds = 1000000;

std::mutex& installedRegistryLock()
{
    static std::mutex lock;
    return lock;
}

// Function-local statics create the installed registry and its mutex on first use.
std::shared_ptr<CFFOMain>& installedRegistry()
{
    static std::shared_ptr<CFFOMain> registry;
    return registry;
}

int64 monotonicMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives 0 when below is 1 or less; otherwise a uniform value from 0 to below-1, drawn from a
// generator seeded once per thread.
int32 uniformBelow(int32 below)
{
    if (below <= 1) return 0;
    static thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int32>(0, below - 1)(generator);
}

int32 failOverSocketProvider(const QvString& address, const QvString& secondName, const std::vector<int32>& ports,
                             CFFOMain::SocketProvider& out)
{
    std::vector<uint16> portList;
    // Each port is narrowed to 16 bits before the socket library is asked for the provider.
    for (const int32 port : ports) portList.push_back(static_cast<uint16>(port));
    return sockets::jinet::JInetInterface::createFfoSocketProvider(0, address, secondName, portList, out);
}

} // namespace

CFFOMain::CFFOMain(Sources sources) : _sources(std::move(sources))
{
    // Each empty source falls back to its default: the steady clock, uniformBelow or the
    // socket-library provider.
    if (!_sources.nowMicroseconds) _sources.nowMicroseconds = monotonicMicroseconds;
    if (!_sources.random) _sources.random = uniformBelow;
    if (!_sources.connectionFactory) _sources.connectionFactory = failOverSocketProvider;
}

void CFFOMain::install(std::shared_ptr<CFFOMain> registry)
{
    // former is declared before the guard, so the displaced registry is released after the mutex
    // is unlocked.
    std::shared_ptr<CFFOMain> former;
    std::lock_guard<std::mutex> guard(installedRegistryLock());
    former = std::exchange(installedRegistry(), std::move(registry));
}

QvResult CFFOMain::current(std::shared_ptr<CFFOMain>& out)
{
    {
        std::lock_guard<std::mutex> guard(installedRegistryLock());
        out = installedRegistry();
    }
    // The pointer is copied under the mutex; with none installed, out is empty and the answer is
    // eNotInitialized.
    if (!out) return QvResult(QvError::eNotInitialized, u"FFO not initialized");
    return QvResult(QvError::eNoError);
}

bool CFFOMain::_holds(const std::shared_ptr<FFOGroup>& group) const
{
    return std::find(_groups.begin(), _groups.end(), group) != _groups.end();
}

int32 CFFOMain::getOrCreateGroup(const std::vector<QvString>& key, std::shared_ptr<FFOGroup>& out)
{
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& group : _groups) {
        // Keys match only as whole lists, compared element by element in order.
        if (group->key() == key) {
            out = group;
            return QvError::eNoError;
        }
    }
    auto group = std::make_shared<FFOGroup>(key, weak_from_this());
    const int64 count = static_cast<int64>(_visitOrder.size());
    // Example: adding a second group moves the due time by 500000 - 1000000 = -500000
    // microseconds, and a third by 333333 - 500000 = -166667. The first group sets the due time to
    // now and the visit index to 0.
    if (count == 0) {
        _visitDue = nowMicroseconds();
        _visitIndex = 0;
    } else {
        _visitDue += kVisitMicroseconds / (count + 1) - kVisitMicroseconds / count;
    }
    _groups.push_back(group);
    _visitOrder.push_back(group);
    out = std::move(group);
    return QvError::eNoError;
}

QvResult CFFOMain::getGroup(const std::vector<QvString>& key, std::shared_ptr<FFOGroup>& out)
{
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& group : _groups) {
        if (group->key() == key) {
            out = group;
            return QvResult(QvError::eNoError);
        }
    }
    // Unlike getOrCreateGroup, nothing is created when the key is absent.
    return QvResult(QvError::eNotFound, u"Object not found");
}

int32 CFFOMain::cancelGroupWork(const std::shared_ptr<FFOGroup>& group)
{
    GroupWork dropped;   // released after the locks
    {
        std::lock_guard<std::mutex> guard(_lock);
        // The group stays in the list; only its timers and queued requests are removed.
        if (!_holds(group)) return QvError::eNotFound;
        dropped.timers = _takeTimersOf(group);
        dropped.requests = _takeRequestsOf(group);
    }
    return QvError::eNoError;
}

std::vector<CFFOMain::TimerEntry> CFFOMain::_takeTimersOf(const std::shared_ptr<FFOGroup>& group)
{
    std::vector<TimerEntry> taken;
    // stable_partition keeps the other entries in their order and gathers the group's entries at
    // the end, where they are moved out and erased.
    const auto keep = std::stable_partition(_timers.begin(), _timers.end(),
                                            [&](const TimerEntry& entry) { return entry.group != group; });
    std::move(keep, _timers.end(), std::back_inserter(taken));
    _timers.erase(keep, _timers.end());
    return taken;
}

std::vector<CFFOMain::ReconnectRequest> CFFOMain::_takeRequestsOf(const std::shared_ptr<FFOGroup>& group)
{
    std::vector<ReconnectRequest> taken;
    // Callers hold _lock, so _requestLock is taken second here, the same order as in
    // queueReconnect.
    std::lock_guard<std::mutex> guard(_requestLock);
    const auto keep = std::stable_partition(_requests.begin(), _requests.end(),
                                            [&](const ReconnectRequest& request) { return request.group != group; });
    std::move(keep, _requests.end(), std::back_inserter(taken));
    _requests.erase(keep, _requests.end());
    return taken;
}

int32 CFFOMain::removeConnection(const std::shared_ptr<IFFOConnection>& connection)
{
    std::lock_guard<std::mutex> guard(_lock);
    const auto found = std::find_if(_connections.begin(), _connections.end(),
                                    [&](const ConnectionEntry& entry) { return entry.connection == connection; });
    // Only the first entry with that connection is removed.
    if (found == _connections.end()) return QvError::eNotFound;
    _connections.erase(found);
    return QvError::eNoError;
}

int32 CFFOMain::groupEmpty(const std::shared_ptr<FFOGroup>& group)
{
    // A group that still has members is left in place, and the answer is success.
    if (group->hasMembers()) return QvError::eNoError;
    // The group's work goes with it, taken under the same lock that removes it
    // (cancelGroupWork answers 2008 once the group left the list); released
    // after the locks.
    GroupWork dropped;
    {
        std::lock_guard<std::mutex> guard(_lock);
        const auto found = std::find(_groups.begin(), _groups.end(), group);
        if (found == _groups.end()) {
            logging::log(3, u"CFFOMain::groupEmpty: FFO group not found");
            return QvError::eNotFound;
        }
        const auto visit = std::find(_visitOrder.begin(), _visitOrder.end(), group);
        if (visit != _visitOrder.end()) {
            const int64 count = static_cast<int64>(_visitOrder.size());
            // This reverses the change made in getOrCreateGroup: going from three groups to two
            // moves the due time by 500000 - 333333 = +166667. Removing the last group leaves the
            // due time as it is.
            if (count > 1) _visitDue += kVisitMicroseconds / (count - 1) - kVisitMicroseconds / count;
            const size_t position = static_cast<size_t>(visit - _visitOrder.begin());
            _visitOrder.erase(visit);
            // Keeps the index on the same group. With [A, B, C] at index 2, removing A makes it 1,
            // which is still C. Removing C itself leaves the index at 2, past the end, so it wraps
            // to 0.
            if (position < _visitIndex) --_visitIndex;
            if (_visitIndex >= _visitOrder.size()) _visitIndex = 0;
        }
        dropped.timers = _takeTimersOf(group);
        dropped.requests = _takeRequestsOf(group);
        _groups.erase(found);
    }
    return QvError::eNoError;
}

bool CFFOMain::hasGroup(const std::shared_ptr<FFOGroup>& group) const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _holds(group);
}

int32 CFFOMain::groupActive(const std::shared_ptr<FFOGroup>& group)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (!_holds(group)) return QvError::eNotFound;
    _active = true;
    return QvError::eNoError;
}

int32 CFFOMain::groupFailed(const std::shared_ptr<FFOGroup>& group)
{
    std::vector<std::shared_ptr<FFOGroup>> others;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_holds(group)) return QvError::eNotFound;
        // Nothing is reported while no group has become active since the last report.
        if (!_active) return QvError::eNoError;
        for (const auto& other : _groups) {
            if (other != group) others.push_back(other);
        }
    }
    // Each other group is asked outside the lock. One that is not all idle stops the report; with
    // no other group at all, the report goes out.
    for (const auto& other : others) {
        if (other->allAddressesIdle() != QvStatus::eYes) return QvError::eNoError;
    }
    std::vector<std::weak_ptr<IFFOMainListener>> listeners;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Clearing the flag limits reports to one per active period; listeners that have expired
        // are skipped.
        _active = false;
        listeners = _listeners;
    }
    for (const auto& listener : listeners) {
        if (const auto held = listener.lock()) held->allGroupsFailed();
    }
    return QvError::eNoError;
}

int32 CFFOMain::queueReconnect(const std::shared_ptr<FFOGroup>& group, const QvString& key, const QvString& address,
                               SocketProvider factory)
{
    if (!factory) return QvError::ePreconditionFailed;
    {
        // Checked and queued under the list's lock: a group that leaves the
        // list takes its requests with it, and none can follow it.
        std::lock_guard<std::mutex> guard(_lock);
        if (!_holds(group)) return QvError::eNotFound;
        std::lock_guard<std::mutex> requests(_requestLock);
        _requests.push_back({group, key, address, std::move(factory)});
    }
    // Waiters are woken after both locks are released.
    _requestQueued.notify_all();
    return QvError::eNoError;
}

int32 CFFOMain::addConnection(const std::shared_ptr<FFOGroup>& group, const QvString& key, const QvString& address,
                              std::shared_ptr<IFFOConnection> connection)
{
    if (!connection) return QvError::eNullPointer;
    std::lock_guard<std::mutex> guard(_lock);
    if (!_holds(group)) return QvError::eNotFound;
    _connections.push_back({std::move(connection), group, key, address});
    return QvError::eNoError;
}

int32 CFFOMain::schedule(const std::shared_ptr<FFOGroup>& group, int64 dueMicroseconds, std::function<void()> task)
{
    if (!task) return QvError::eNullPointer;
    std::lock_guard<std::mutex> guard(_lock);
    // A null group schedules a task tied to no group, which no group removal takes away.
    if (group && !_holds(group)) return QvError::eNotFound;
    _timers.push_back({dueMicroseconds, group, std::move(task)});
    return QvError::eNoError;
}

void CFFOMain::addListener(std::weak_ptr<IFFOMainListener> listener)
{
    std::lock_guard<std::mutex> guard(_lock);
    _listeners.push_back(std::move(listener));
}

int32 CFFOMain::runDueTasks()
{
    // The time is read once, before locking; a task due exactly now runs.
    const int64 now = nowMicroseconds();
    std::vector<TimerEntry> due;
    {
        std::lock_guard<std::mutex> guard(_lock);
        const auto later = std::stable_partition(_timers.begin(), _timers.end(),
                                                 [now](const TimerEntry& entry) { return entry.due <= now; });
        std::move(_timers.begin(), later, std::back_inserter(due));
        _timers.erase(_timers.begin(), later);
    }
    // Tasks run outside the lock in due order, with ties in the order they were scheduled. A task
    // may schedule more, which wait for a later call. Example: timers due at 30, 10 and 50 with
    // now at 40 run 10 then 30, and 50 stays.
    std::stable_sort(due.begin(), due.end(), [](const TimerEntry& a, const TimerEntry& b) { return a.due < b.due; });
    for (auto& entry : due) entry.task();
    return static_cast<int32>(due.size());
}

std::vector<CFFOMain::ReconnectRequest> CFFOMain::takeReconnects()
{
    std::lock_guard<std::mutex> guard(_requestLock);
    // All queued requests are taken at once, leaving the queue empty.
    return std::exchange(_requests, {});
}

bool CFFOMain::waitForReconnects(int64 timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(_requestLock);
    // Returns true as soon as a request is queued, at once if one already is, and false after the
    // timeout with none. The requests are not taken.
    return _requestQueued.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                   [this] { return !_requests.empty(); });
}

int64 CFFOMain::nextVisitDue() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _visitDue;
}

size_t CFFOMain::nextVisitIndex() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _visitIndex;
}

size_t CFFOMain::groupCount() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _groups.size();
}

size_t CFFOMain::connectionCount() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _connections.size();
}

size_t CFFOMain::timerCount() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _timers.size();
}

} // namespace comm::io::ffo
