#pragma once
// The process-wide fail-over registry: the channel groups (one per isps list),
// the timer queue of the groups' work, the queue of reconnect requests for the
// reconnect worker and the established connections. It exists only when the
// host installs one; without it every fail-over entry answers 2007 "FFO not
// initialized". Nothing in the product installs it.
//
// The registry's lists and its request queue have a lock each (the list's
// taken first when both are held); it calls into groups only outside them.
// Times are microseconds of a monotonic clock.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/io/ffo/FFOTypes.h"
#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Connect/ISocketProvider.h"

namespace comm::io::ffo {

class FFOGroup;

// Told when every group of an active registry has failed.
class IFFOMainListener
{
public:
    virtual ~IFFOMainListener() = default;
    virtual void allGroupsFailed() = 0;
};

class CFFOMain : public std::enable_shared_from_this<CFFOMain>
{
public:
    using SocketProvider = std::shared_ptr<sockets::jinet::ISocketProvider>;
    // Makes the connection factory of one address: address, second name, ports.
    using ConnectionFactoryMaker =
        std::function<int32(const QvString&, const QvString&, const std::vector<int32>&, SocketProvider&)>;

    // The sources a host or a test may replace; empty ones take the defaults
    // (the monotonic clock, a uniform random number, the socket library's
    // fail-over socket provider).
    struct Sources
    {
        std::function<int64()> nowMicroseconds;
        std::function<int32(int32 below)> random;
        ConnectionFactoryMaker connectionFactory;
    };

    // A request for the reconnect worker.
    struct ReconnectRequest
    {
        std::shared_ptr<FFOGroup> group;
        QvString key;
        QvString address;
        SocketProvider factory;
    };

    explicit CFFOMain(Sources sources = {});
    CFFOMain(const CFFOMain&) = delete;
    CFFOMain& operator=(const CFFOMain&) = delete;

    // The process-wide registry; installing an empty pointer removes it.
    static void install(std::shared_ptr<CFFOMain> registry);
    // The installed registry, or 2007 "FFO not initialized".
    static QvResult current(std::shared_ptr<CFFOMain>& out);

    // The group whose key equals the list element by element, made when none.
    int32 getOrCreateGroup(const std::vector<QvString>& key, std::shared_ptr<FFOGroup>& out);
    // 2008 "Object not found" when there is no such group.
    QvResult getGroup(const std::vector<QvString>& key, std::shared_ptr<FFOGroup>& out);
    // Drops the group's timer entries and queued requests.
    int32 cancelGroupWork(const std::shared_ptr<FFOGroup>& group);
    int32 removeConnection(const std::shared_ptr<IFFOConnection>& connection);
    // Removes a group that has neither a monitor nor a server left, with its
    // timer entries and queued requests.
    int32 groupEmpty(const std::shared_ptr<FFOGroup>& group);
    bool hasGroup(const std::shared_ptr<FFOGroup>& group) const;
    bool isInitialized() const { return true; }
    int32 groupFailed(const std::shared_ptr<FFOGroup>& group);
    int32 groupActive(const std::shared_ptr<FFOGroup>& group);
    // 2021 without a factory; 2008 for a group the registry does not hold.
    int32 queueReconnect(const std::shared_ptr<FFOGroup>& group, const QvString& key, const QvString& address,
                         SocketProvider factory);
    int32 addConnection(const std::shared_ptr<FFOGroup>& group, const QvString& key, const QvString& address,
                        std::shared_ptr<IFFOConnection> connection);
    // Runs the task at the due time (microseconds) when runDueTasks comes by.
    int32 schedule(const std::shared_ptr<FFOGroup>& group, int64 dueMicroseconds, std::function<void()> task);
    void addListener(std::weak_ptr<IFFOMainListener> listener);

    // The worker's side: the due timer entries are run (outside the lock);
    // the queued requests are taken; the wait ends when a request is queued.
    int32 runDueTasks();
    std::vector<ReconnectRequest> takeReconnects();
    bool waitForReconnects(int64 timeoutMilliseconds);

    int64 nowMicroseconds() const { return _sources.nowMicroseconds(); }
    int32 random(int32 below) const { return _sources.random(below); }
    const ConnectionFactoryMaker& connectionFactoryMaker() const { return _sources.connectionFactory; }

    // The visiting order: each of n groups comes up every 1,000,000 / n µs.
    int64 nextVisitDue() const;
    size_t nextVisitIndex() const;
    size_t groupCount() const;
    size_t connectionCount() const;
    size_t timerCount() const;

private:
    struct TimerEntry
    {
        int64 due;
        std::shared_ptr<FFOGroup> group;
        std::function<void()> task;
    };
    struct ConnectionEntry
    {
        std::shared_ptr<IFFOConnection> connection;
        std::shared_ptr<FFOGroup> group;
        QvString key;
        QvString address;
    };

    // A group's timer entries and queued requests, taken out of the registry.
    struct GroupWork
    {
        std::vector<TimerEntry> timers;
        std::vector<ReconnectRequest> requests;
    };

    bool _holds(const std::shared_ptr<FFOGroup>& group) const;
    // Under _lock.
    std::vector<TimerEntry> _takeTimersOf(const std::shared_ptr<FFOGroup>& group);
    // Under _lock; takes _requestLock (always in this order).
    std::vector<ReconnectRequest> _takeRequestsOf(const std::shared_ptr<FFOGroup>& group);

    Sources _sources;
    mutable std::mutex _lock;
    std::vector<std::shared_ptr<FFOGroup>> _groups;
    std::vector<ConnectionEntry> _connections;
    std::vector<std::shared_ptr<FFOGroup>> _visitOrder;
    size_t _visitIndex = 0;
    int64 _visitDue = 0;
    std::vector<TimerEntry> _timers;
    bool _active = false;
    std::vector<std::weak_ptr<IFFOMainListener>> _listeners;

    std::mutex _requestLock;
    std::condition_variable _requestQueued;
    std::vector<ReconnectRequest> _requests;
};

} // namespace comm::io::ffo
