/*
 * Drives NETLINK_ROUTE sockets in two ways. A listener's receive polls its multicast socket
 * together with an eventfd that wake sets. A one-shot dump sends RTM_GETROUTE on a fresh socket
 * and reads replies until NLMSG_DONE. Both decode through parseRouteNetlink and turn errno values
 * into Win32 codes, and open must succeed before receive or wake is used.
 */
#include "platform/net/RouteNetlinkSocket.h"

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::net {

namespace {

// Large enough for any one datagram of the route family (the kernel sizes them
// by the page size).
constexpr std::size_t kReceiveBufferSize = 32768;

std::uint32_t lastError()
{
    return win32::win32ErrorFromErrno(errno);
}

registry::UniqueFd openRouteSocket(std::uint32_t groups, std::uint32_t& error)
{
    // Binding with nl_pid 0 lets the kernel choose the port id. Groups 0 joins no multicast group,
    // which is what the dump asks for.
    registry::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket.isValid()) {
        error = lastError();
        return socket;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = lastError();
        // On a failed bind the descriptor is closed, and the caller gets an invalid handle with
        // error set.
        socket.reset();
        return socket;
    }
    error = 0;
    return socket;
}

// One datagram, without blocking when dontWait; -1 with errno on failure.
ssize_t receiveDatagram(int socket, std::vector<std::uint8_t>& buffer, bool dontWait)
{
    // The buffer is resized on every call, so the caller must pass the received count, not the
    // buffer size, to the parser.
    buffer.resize(kReceiveBufferSize);
    ssize_t received = -1;
    do {
        received = ::recv(socket, buffer.data(), buffer.size(), dontWait ? MSG_DONTWAIT : 0);
    } while (received < 0 && errno == EINTR);
    return received;
}

}  // namespace

std::uint32_t RouteNetlinkListener::open()
{
    std::uint32_t error = 0;
    registry::UniqueFd socket = openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE, error);
    if (error != 0) return error;
    // The socket and the event are stored only once both exist, so a failed open leaves the
    // listener as it was.
    registry::UniqueFd wakeEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeEvent.isValid()) return lastError();
    _socket = std::move(socket);
    _wakeEvent = std::move(wakeEvent);
    return 0;
}

std::uint32_t RouteNetlinkListener::receive(NetlinkBatch& batch)
{
    // The batch is reset first, so every return path except the successful parse leaves it empty.
    batch = NetlinkBatch{};
    if (!_socket.isValid()) return win32::kErrorInvalidHandle;
    pollfd watched[2] = {{_socket.get(), POLLIN, 0}, {_wakeEvent.get(), POLLIN, 0}};
    int ready = -1;
    do {
        // A timeout of -1 waits until either descriptor becomes readable.
        ready = ::poll(watched, 2, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return lastError();
    // The wake event is tested first and never read, so it stays readable and every later receive
    // returns 0 with an empty batch.
    if ((watched[1].revents & POLLIN) != 0) return 0;

    std::vector<std::uint8_t> buffer;
    // The read does not block: a readable report with nothing left to read comes back as EAGAIN
    // and is answered as an empty batch.
    const ssize_t received = receiveDatagram(_socket.get(), buffer, true);
    if (received < 0) {
        if (errno == EAGAIN) return 0;
        return errno == ENOBUFS ? kErrorNotEnoughQuota : lastError();
    }
    batch = parseRouteNetlink(buffer.data(), static_cast<std::size_t>(received));
    return 0;
}

void RouteNetlinkListener::wake()
{
    // An eventfd write takes exactly eight bytes; the counter only has to become non-zero.
    const std::uint64_t one = 1;
    // The event stays set, so a receive that has not started yet answers at once too.
    [[maybe_unused]] const ssize_t written = ::write(_wakeEvent.get(), &one, sizeof one);
}

std::uint32_t dumpIpv4Routes(std::vector<NetlinkRouteRecord>& routes)
{
    std::uint32_t error = 0;
    const registry::UniqueFd socket = openRouteSocket(0, error);
    if (error != 0) return error;

    struct
    {
        nlmsghdr header;
        rtmsg body;
    } request{};
    // Only the family is set in the rtmsg. The zero table, with NLM_F_DUMP, asks for the routes of
    // all tables.
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body.rtm_family = AF_INET;
    if (::send(socket.get(), &request, sizeof request, 0) < 0) return lastError();

    std::vector<NetlinkRouteRecord> found;
    std::vector<std::uint8_t> buffer;
    for (;;) {
        const ssize_t received = receiveDatagram(socket.get(), buffer, false);
        if (received < 0) return lastError();
        // A zero-byte datagram aborts the dump as invalid data.
        if (received == 0) return win32::kErrorInvalidData;
        NetlinkBatch batch = parseRouteNetlink(buffer.data(), static_cast<std::size_t>(received));
        // The first error or malformed reply aborts the dump. routes is assigned only after
        // NLMSG_DONE, so it keeps its contents on any failure.
        if (batch.error != 0) return win32::win32ErrorFromErrno(batch.error);
        if (batch.malformed) return win32::kErrorInvalidData;
        for (NetlinkRecord& record : batch.records) {
            // Only route records that are not removals are kept.
            if (record.kind == NetlinkRecord::Kind::Route && !record.route.removed) found.push_back(std::move(record.route));
        }
        if (batch.done) break;
    }
    routes = std::move(found);
    return 0;
}

}  // namespace platform::net
