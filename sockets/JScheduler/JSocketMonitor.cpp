#include "sockets/JScheduler/JSocketMonitor.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/net/SocketSelect.h"
#include "platform/net/SocketSet.h"
#include "platform/net/WinSockLastError.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Time/QvDeadline.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jscheduler {

namespace {

using platform::net::SocketSet;

// The select sets of one turn.
struct SelectSets
{
    SocketSet read;
    SocketSet write;
    SocketSet error;
};

// Puts the entry's handle (read once by the caller) into the sets it asks for;
// true when it asked for any. A gate that refuses a transfer now keeps its
// direction out of this turn.
bool addToSets(const MonitoredSocket& entry, platform::net::Socket handle, SelectSets& sets)
{
    const JSocket& socket = *entry.socket;
    bool watching = false;
    if ((entry.interest & ISocketEvent::kReadable) != 0) {
        const std::shared_ptr<ISocketGate>& gate = socket.getReadGate();
        if (!gate || gate->canTransferNow()) {
            sets.read.add(handle);
            watching = true;
        }
    }
    if ((entry.interest & ISocketEvent::kWritable) != 0) {
        const std::shared_ptr<ISocketGate>& gate = socket.getWriteGate();
        if (!gate || gate->canTransferNow()) {
            sets.write.add(handle);
            watching = true;
        }
    }
    if ((entry.interest & ISocketEvent::kError) != 0) {
        sets.error.add(handle);
        watching = true;
    }
    return watching;
}

} // namespace

JSocketMonitor::JSocketMonitor(std::shared_ptr<ISchedulerClock> clock)
    : _clock(std::move(clock))
{
    _entries.reserve(kMaximumEntries);
}

QvResult JSocketMonitor::setSocketListener(const std::shared_ptr<JSocket>& socket, uint32 interest,
                                           std::shared_ptr<ISocketEvent> listener)
{
    // What the entry held ends after the lock is released.
    MonitoredSocket replaced;
    std::lock_guard guard(_lock);
    MonitoredSocket* entry = _findEntry(socket.get());
    if (interest == 0 || !listener) {
        if (entry != nullptr) replaced = std::exchange(*entry, MonitoredSocket{});
        return QvResult(QvError::eNoError);
    }
    if (!socket) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (entry == nullptr) entry = _findEntry(nullptr);
    if (entry == nullptr) {
        if (_entries.size() >= kMaximumEntries) {
            return QvResult::makeError(QvError::eBusy, u"No more sockets can be monitored", QV_LOCATION);
        }
        entry = &_entries.emplace_back();
    }
    replaced.listener = std::move(entry->listener);
    if (entry->socket != socket) entry->registration = ++_lastRegistration;
    replaced.socket = std::exchange(entry->socket, socket);
    entry->interest = interest;
    entry->listener = std::move(listener);
    return QvResult(QvError::eNoError);
}

bool JSocketMonitor::poll(uint32 timeoutMs, platform::net::Socket wakeHandle)
{
    SelectSets sets;
    bool watching = false;
    std::size_t count = 0;
    {
        std::lock_guard guard(_lock);
        count = _entries.size();
        for (std::size_t index = 0; index < count; ++index) {
            const MonitoredSocket& entry = _entries[index];
            _selected[index] = SelectedEntry{};
            if (!entry.socket) continue;
            const platform::net::Socket handle = entry.socket->getSocketHandle();
            if (addToSets(entry, handle, sets)) {
                _selected[index] = SelectedEntry{entry.registration, handle};
                watching = true;
            }
        }
    }
    if (!watching) {
        _clock->sleepUnlessWoken(timeoutMs, wakeHandle);
        return true;
    }
    // With 64 sockets read the set is full: that turn waits out its time-out.
    const bool wakeWatched = wakeHandle != platform::net::kInvalidSocket && sets.read.add(wakeHandle);

    const int32 deadlineMs = static_cast<int32>(std::min<uint32>(timeoutMs, std::numeric_limits<int32>::max()));
    const QvDeadline deadline(deadlineMs, _clock->getTickClock());
    platform::net::TimeValue timeout;
    timeout.seconds = static_cast<long>(timeoutMs / 1000);
    timeout.microseconds = static_cast<long>((timeoutMs % 1000) * 1000);
    const int ready = platform::net::selectSockets(&sets.read, &sets.write, &sets.error, &timeout);
    if (ready > 0) {
        for (std::size_t index = 0; index < count; ++index) {
            // Copies: the listener may free or reuse this entry while it runs.
            std::shared_ptr<JSocket> socket;
            std::shared_ptr<ISocketEvent> listener;
            uint64 registration = 0;
            {
                std::lock_guard guard(_lock);
                socket = _entries[index].socket;
                listener = _entries[index].listener;
                registration = _entries[index].registration;
            }
            if (!socket) continue;
            const platform::net::Socket handle = socket->getSocketHandle();
            // The ready sets speak of descriptors, which a listener may have closed
            // and opened again for another socket since the select.
            if (registration != _selected[index].registration || handle != _selected[index].handle) {
                continue;
            }
            uint32 readiness = 0;
            if (sets.read.contains(handle)) readiness |= ISocketEvent::kReadable;
            if (sets.write.contains(handle)) readiness |= ISocketEvent::kWritable;
            if (sets.error.contains(handle)) readiness |= ISocketEvent::kError;
            if (readiness == 0) continue;
            if (socket->isConnectPending()) socket->confirmPendingConnect();
            listener->onSocketEvent(socket, readiness);
        }
    } else if (ready < 0) {
        QvDebug::logMessage(2, u"sockets::jscheduler::JSocketMonitor::poll()", nullptr, u"Socket select error: %u",
                            static_cast<uint32>(platform::net::wsaGetLastError()));
        // The turn still lasts about the time-out.
        if (!deadline.isExpired()) _clock->sleep(static_cast<uint32>(deadline.getRemainingMs()));
        return true;
    }
    return !wakeWatched || (ready > 0 && sets.read.contains(wakeHandle));
}

bool JSocketMonitor::waitReady(uint32 timeoutMs, SocketSet& wakeHandles)
{
    // The wake-ups go first, so that a full table cannot crowd them out.
    SelectSets sets;
    SocketSet watchedWakes;
    for (const platform::net::Socket handle : wakeHandles) {
        if (handle != platform::net::kInvalidSocket && sets.read.add(handle)) watchedWakes.add(handle);
    }
    wakeHandles.clear();
    std::array<SelectedEntry, kMaximumEntries> waited{};
    std::size_t count = 0;
    {
        std::lock_guard guard(_lock);
        count = _entries.size();
        for (std::size_t index = 0; index < count; ++index) {
            const MonitoredSocket& entry = _entries[index];
            if (!entry.socket) continue;
            // A socket closed by its owner on another thread has nothing to wait
            // for; its handle in the sets would fail the select.
            const platform::net::Socket handle = entry.socket->getSocketHandle();
            if (handle == platform::net::kInvalidSocket) continue;
            if (addToSets(entry, handle, sets)) waited[index] = SelectedEntry{entry.registration, handle};
        }
    }
    if (sets.read.empty() && sets.write.empty() && sets.error.empty()) {
        _clock->sleep(timeoutMs);
        return false;
    }
    const int32 deadlineMs = static_cast<int32>(std::min<uint32>(timeoutMs, std::numeric_limits<int32>::max()));
    const QvDeadline deadline(deadlineMs, _clock->getTickClock());
    platform::net::TimeValue timeout;
    timeout.seconds = static_cast<long>(timeoutMs / 1000);
    timeout.microseconds = static_cast<long>((timeoutMs % 1000) * 1000);
    const int ready = platform::net::selectSockets(&sets.read, &sets.write, &sets.error, &timeout);
    if (ready < 0) {
        // A socket closed between reading its handle and the select: the loop
        // has work (the close), and the next wait leaves that socket out.
        if (_anyHandleChanged(waited, count)) return true;
        QvDebug::logMessage(2, u"sockets::jscheduler::JSocketMonitor::waitReady()", nullptr, u"Socket select error: %u",
                            static_cast<uint32>(platform::net::wsaGetLastError()));
        // As in poll, the wait still lasts about the time-out.
        if (!deadline.isExpired()) _clock->sleep(static_cast<uint32>(deadline.getRemainingMs()));
        return false;
    }
    for (const platform::net::Socket handle : watchedWakes) {
        if (sets.read.contains(handle)) wakeHandles.add(handle);
    }
    return ready > 0;
}

void JSocketMonitor::clear()
{
    // The sockets and listeners end after the lock is released.
    std::vector<MonitoredSocket> dropped;
    std::lock_guard guard(_lock);
    dropped.swap(_entries);
    _entries.reserve(kMaximumEntries);
}

uint32 JSocketMonitor::getEntryCount() const
{
    std::lock_guard guard(_lock);
    return static_cast<uint32>(_entries.size());
}

bool JSocketMonitor::_anyHandleChanged(const std::array<SelectedEntry, kMaximumEntries>& waited,
                                       std::size_t count) const
{
    std::lock_guard guard(_lock);
    for (std::size_t index = 0; index < std::min(count, _entries.size()); ++index) {
        if (waited[index].handle == platform::net::kInvalidSocket) continue;
        const MonitoredSocket& entry = _entries[index];
        if (entry.registration != waited[index].registration || !entry.socket ||
            entry.socket->getSocketHandle() != waited[index].handle)
            return true;
    }
    return false;
}

MonitoredSocket* JSocketMonitor::_findEntry(const JSocket* socket)
{
    for (MonitoredSocket& entry : _entries) {
        if (entry.socket.get() == socket) return &entry;
    }
    return nullptr;
}

} // namespace sockets::jscheduler
