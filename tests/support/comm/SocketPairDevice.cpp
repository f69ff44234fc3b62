/*
 * Implements a device over a non-blocking socket file descriptor and a poll-based policy that
 * drives such devices. Reads and writes go straight to recv and send, with errno mapped to the
 * device codes. The file descriptor is closed once, by close or by the destructor. The policy
 * collects ready descriptors in wait, and selectTasks queues the drive tasks of those, so wait
 * runs before each selection.
 */
#include "tests/support/comm/SocketPairDevice.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvtest {

namespace {

// Caps each poll so a test loop regains control within 5 ms, whatever wait time is asked for.
constexpr uint32 kMaxWaitMs = 5;

int32 failureOf(int error)
{
    // Transient errors read as would-block and a broken peer as end of stream; anything else maps
    // to 2010.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return 12002;
    if (error == EPIPE || error == ECONNRESET) return 12001;
    return 2010;
}

} // namespace

SocketPairDevice::SocketPairDevice(std::shared_ptr<FdDescriptor> descriptor) : _descriptor(std::move(descriptor))
{
    // Non-blocking mode lets recv and send return EAGAIN instead of stalling the test thread.
    if (_descriptor->fd >= 0) fcntl(_descriptor->fd, F_SETFL, fcntl(_descriptor->fd, F_GETFL) | O_NONBLOCK);
}

SocketPairDevice::~SocketPairDevice()
{
    _closeDevice();
}

int32 SocketPairDevice::shutdownRead()
{
    AbstractIoDevice::shutdownRead();
    // The socket is shut only while its file descriptor is still open; the call returns 2000
    // either way.
    if (!_closed) ::shutdown(_descriptor->fd, SHUT_RD);
    return 2000;
}

int32 SocketPairDevice::shutdownWrite()
{
    AbstractIoDevice::shutdownWrite();
    if (!_closed) ::shutdown(_descriptor->fd, SHUT_WR);
    return 2000;
}

int32 SocketPairDevice::_closeDevice()
{
    // `_closed` makes closing happen once, so the destructor after an explicit close does not
    // close the same number again.
    if (!_closed && _descriptor->fd >= 0) ::close(_descriptor->fd);
    _closed = true;
    return 2000;
}

int32 SocketPairDevice::_readChannel(QvMemWriter& writer)
{
    const ssize_t got = ::recv(_descriptor->fd, writer.getCurrentPointer(), writer.getAvailable(), 0);
    if (got < 0) return failureOf(errno);
    // A return of 0 means the peer shut its write side, reported as end of stream.
    if (got == 0) return 12001;
    writer.advance(static_cast<uint32>(got));
    return 2000;
}

int32 SocketPairDevice::_writeChannel(QvMemReader& reader)
{
    // MSG_NOSIGNAL turns a send to a closed peer into EPIPE, which maps to 12001, instead of
    // raising SIGPIPE.
    const ssize_t sent = ::send(_descriptor->fd, reader.getCurrentPointer(), reader.getAvailable(), MSG_NOSIGNAL);
    if (sent < 0) return failureOf(errno);
    // A partial send advances the reader only by what was taken; the rest stays for the next
    // write.
    reader.skip(static_cast<uint32>(sent));
    return 2000;
}

void PollDevicePolicy::wait(uint32 ms)
{
    // Readiness is cleared first, so a timeout or an empty set leaves no descriptor selected.
    _ready.clear();
    std::vector<pollfd> polled;
    for (const auto& descriptor : _monitored) {
        polled.push_back({descriptor->fd, static_cast<short>(_forWrite ? POLLOUT : POLLIN), 0});
    }
    if (polled.empty()) return;
    // Short waits: the test drives the scheduler in a loop.
    if (::poll(polled.data(), polled.size(), static_cast<int>(std::min<uint32>(ms, kMaxWaitMs))) <= 0) return;
    // The second walk matches pollfd entries by position, which holds because the set is not
    // changed between the two loops.
    std::size_t index = 0;
    for (const auto& descriptor : _monitored) {
        if (polled[index++].revents != 0) _ready.insert(descriptor);
    }
}

int32 PollDevicePolicy::monitor(const std::shared_ptr<comm::io::device::IDeviceDescriptor>& descriptor)
{
    auto fdDescriptor = std::dynamic_pointer_cast<FdDescriptor>(descriptor);
    // Only FdDescriptor devices can be polled; any other descriptor gets 2005.
    if (!fdDescriptor) return 2005;
    _monitored.insert(std::move(fdDescriptor));
    return 2000;
}

int32 PollDevicePolicy::unmonitor(const std::shared_ptr<comm::io::device::IDeviceDescriptor>& descriptor)
{
    _monitored.erase(std::dynamic_pointer_cast<FdDescriptor>(descriptor));
    // The descriptor is also dropped from the ready set, so a device unmonitored after wait is not
    // selected.
    _ready.erase(descriptor);
    return 2000;
}

int32 PollDevicePolicy::selectTasks(const comm::io::schedule::DriveMap& drives,
                                    comm::io::schedule::IoTaskQueue& runQueue)
{
    for (const auto& [descriptor, task] : drives) {
        if (_ready.count(descriptor) != 0) runQueue.push_back(task);
    }
    return 2000;
}

} // namespace qvtest
