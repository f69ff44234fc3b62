#pragma once
// The socket phase of the scheduler loop: a table of at most 64 watched sockets
// and one select over them per turn. The table is reserved once so that it never
// moves while it is walked; freed entries stay in it and are reused.
//
// The loop's thread polls; other threads may change the table meanwhile (a
// device closed where its owner ends it). One lock guards the table; it is
// never held while a listener runs or while a socket or listener let go of
// ends, so either may call back into the monitor.

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/SocketSet.h"
#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/ISchedulerClock.h"
#include "sockets/JScheduler/ISocketEvent.h"

namespace sockets::jscheduler {

class JSocket;

// One entry of the table; a null socket marks a free entry. registration
// changes whenever the entry takes another socket.
struct MonitoredSocket
{
    std::shared_ptr<JSocket> socket;
    uint32 interest = 0;
    std::shared_ptr<ISocketEvent> listener;
    uint64 registration = 0;
};

class JSocketMonitor
{
public:
    static constexpr uint32 kMaximumEntries = 64;

    explicit JSocketMonitor(std::shared_ptr<ISchedulerClock> clock);
    JSocketMonitor(const JSocketMonitor&) = delete;
    JSocketMonitor& operator=(const JSocketMonitor&) = delete;

    // Interest and listener both set: updates the socket's entry, else fills the
    // first free entry, else appends one: eNoError; eBusy (2012) "No more sockets
    // can be monitored" when the table is full (unchanged then). Interest 0 or no
    // listener: frees the socket's entry if it has one; always eNoError.
    QvResult setSocketListener(const std::shared_ptr<JSocket>& socket, uint32 interest,
                               std::shared_ptr<ISocketEvent> listener);

    // One select over the watched sockets for up to timeoutMs, then the ready
    // entries' listeners in table order. Readiness goes only to a socket that
    // was registered, under the same handle, when select was called: one that a
    // listener registers during the walk waits for the next turn, even when it
    // reuses a closed socket's descriptor. Nothing watched: sleeps timeoutMs. A
    // failed select is logged and the rest of timeoutMs is slept.
    // A valid wakeHandle (the loop's wake-up descriptor) ends the wait early once
    // readable: it joins the read set when the set has room, and the sleep of a
    // turn with nothing watched is ISchedulerClock::sleepUnlessWoken. Answers
    // false only when the select saw that descriptor not readable, so that the
    // loop need not drain it; true whenever it may have been woken.
    bool poll(uint32 timeoutMs, platform::net::Socket wakeHandle = platform::net::kInvalidSocket);

    // Waits as poll does, with the same sets, but hands no readiness to any
    // listener: the next poll finds it again. The valid handles of wakeHandles
    // join the read set (as far as it has room); on return the set holds those
    // seen readable. Answers false when the time-out ended the wait. Unlike
    // poll it leaves out sockets already closed, and a select that fails
    // because a watched socket was closed meanwhile ends the wait at once
    // (true) instead of sleeping out the time-out.
    bool waitReady(uint32 timeoutMs, platform::net::SocketSet& wakeHandles);

    // Drops every entry (sockets and listeners are released).
    void clear();

    // Entries in the table, free ones included.
    uint32 getEntryCount() const;

private:
    // Call with _lock held.
    MonitoredSocket* _findEntry(const JSocket* socket);

    // What an entry held when select was called.
    struct SelectedEntry
    {
        uint64 registration = 0;
        platform::net::Socket handle = platform::net::kInvalidSocket;
    };

    // Whether an entry watched by a wait now holds another socket or handle.
    bool _anyHandleChanged(const std::array<SelectedEntry, kMaximumEntries>& waited, std::size_t count) const;

    std::shared_ptr<ISchedulerClock> _clock;
    mutable std::mutex _lock;
    std::vector<MonitoredSocket> _entries;                 // guarded by _lock
    std::array<SelectedEntry, kMaximumEntries> _selected{}; // the polling thread's own
    uint64 _lastRegistration = 0;                          // guarded by _lock
};

} // namespace sockets::jscheduler
