/*
 * A loopback UDP responder that answers 16-byte pings on its own thread. The constructor binds a
 * non-blocking socket, then starts serve(), which waits on the socket through the lifetime object.
 * Each datagram is recorded under _lock, and _changed is signalled, before answerTo() chooses a
 * reply to send back. datagrams(), pingArrivals() and waitForDatagrams() read those records from
 * the test's thread under the same lock. stop() ends the lifetime, joins the thread and only then
 * closes the socket.
 */
#include "tests/support/UdpPingResponder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/LoopbackEndpoint.h"

namespace qvtest {

namespace {

// Only the first 64 bytes of each datagram are stored in a record; the ping comparison still uses
// the whole datagram.
constexpr std::size_t kDatagramKept = 64;

// Builds the 4-byte tag followed by the 12 value bytes, so each ping or pong is 16 bytes.
std::string datagram(const char* tag, const UdpPingValue& value)
{
    std::string bytes(tag, 4);
    bytes.append(reinterpret_cast<const char*>(value.data()), value.size());
    return bytes;
}

}  // namespace

std::string udpPing(const UdpPingValue& value)
{
    return datagram("PING", value);
}

std::string udpPong(const UdpPingValue& value)
{
    return datagram("PONG", value);
}

UdpPingResponder::UdpPingResponder(const UdpPingValue& pingValue, UdpPingResponderOptions options)
    : _pingValue(pingValue), _options(std::move(options)), _lifetime(_options.lifetime)
{
    const LoopbackEndpoint endpoint(_options.address, _options.port);
    _socket = socket(endpoint.family(), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // errno is saved before close() so the message reports the failure of socket() or bind(), not
    // of the cleanup.
    if (_socket < 0 || bind(_socket, endpoint.get(), endpoint.length) != 0) {
        const int error = errno;
        if (_socket >= 0) {
            close(_socket);
        }
        throw std::runtime_error("cannot bind UDP " + _options.address + " port " + std::to_string(_options.port) +
                                 ": " + std::strerror(error));
    }
    // With port 0 this reads back the port actually bound, so port() gives tests a usable port.
    _port = boundPort(_socket);
    // The thread starts last, so serve() only ever sees a bound socket and a set _port.
    _thread = std::thread([this] { serve(); });
}

UdpPingResponder::~UdpPingResponder()
{
    stop();
}

void UdpPingResponder::stop()
{
    // The lifetime is ended first so the serving loop's wait returns false; the join then
    // finishes, and the socket is closed only after no thread uses it. The -1 reset and joinable()
    // check make repeat calls do nothing.
    _lifetime.stop();
    if (_thread.joinable()) {
        _thread.join();
    }
    if (_socket >= 0) {
        close(_socket);
        _socket = -1;
    }
}

std::string UdpPingResponder::answerTo(bool isPing) const
{
    if (!isPing) {
        return {};
    }
    switch (_options.reply) {
    case UdpPingReply::eEcho: return udpPong(_pingValue);
    case UdpPingReply::eSilent: return {};
    // Each byte is inverted, so every one of the 12 tail bytes differs from the ping value.
    case UdpPingReply::eWrongTail: {
        UdpPingValue other = _pingValue;
        for (std::uint8_t& byte : other) {
            byte = static_cast<std::uint8_t>(~byte);
        }
        return udpPong(other);
    }
    // Keeps "PONG" and the first 4 value bytes.
    case UdpPingReply::eShortAnswer: return udpPong(_pingValue).substr(0, 8);
    }
    return {};
}

void UdpPingResponder::serve()
{
    const std::string ping = udpPing(_pingValue);
    char buffer[2048];
    while (_lifetime.waitFor(_socket, POLLIN)) {
        sockaddr_storage sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t received =
            recvfrom(_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            continue;  // EAGAIN or EINTR; an ICMP error from an earlier answer
        }
        UdpDatagramRecord record;
        record.arrival = std::chrono::steady_clock::now();
        record.bytes.assign(buffer, std::min<std::size_t>(static_cast<std::size_t>(received), kDatagramKept));
        // Compared over the full received length, so a 17-byte datagram that starts with the ping
        // is not a ping.
        record.isPing = std::string_view(buffer, static_cast<std::size_t>(received)) == ping;
        const std::string answer = answerTo(record.isPing);
        record.answered = !answer.empty();
        {
            std::lock_guard<std::mutex> guard(_lock);
            _records.push_back(record);
            _changed.notify_all();
        }
        if (!answer.empty()) {
            // The answer goes back to the sender's address, as recvfrom filled it in.
            sendto(_socket, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&sender), senderLength);
        }
    }
}

std::vector<UdpDatagramRecord> UdpPingResponder::datagrams() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _records;
}

std::vector<std::chrono::steady_clock::time_point> UdpPingResponder::pingArrivals() const
{
    std::lock_guard<std::mutex> guard(_lock);
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (const UdpDatagramRecord& record : _records) {
        if (record.isPing) {
            arrivals.push_back(record.arrival);
        }
    }
    return arrivals;
}

bool UdpPingResponder::waitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(_lock);
    // The predicate is checked under the lock before any waiting, so a count already reached (or
    // 0) returns true at once; false means the timeout passed first.
    return _changed.wait_for(guard, timeout, [&] { return _records.size() >= count; });
}

}  // namespace qvtest
