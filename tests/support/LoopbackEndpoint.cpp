#include "tests/support/LoopbackEndpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <utility>

namespace qvtest {

LoopbackEndpoint::LoopbackEndpoint(const std::string& address, std::uint16_t port)
{
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        throw std::invalid_argument("not a numeric address: \"" + address + "\"");
    }
}

int listenOn(const std::string& address, std::uint16_t port, bool nonBlocking)
{
    const LoopbackEndpoint endpoint(address, port);
    const int descriptor =
        socket(endpoint.family(), SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    if (descriptor < 0) {
        throw std::runtime_error(std::string("socket failed: ") + std::strerror(errno));
    }
    const int on = 1;
    setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(descriptor, endpoint.get(), endpoint.length) != 0 || listen(descriptor, 64) != 0) {
        const int error = errno;
        close(descriptor);
        throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port) + ": " +
                                 std::strerror(error));
    }
    return descriptor;
}

std::uint16_t boundPort(int descriptor)
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        throw std::runtime_error(std::string("getsockname failed: ") + std::strerror(errno));
    }
    if (bound.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

namespace {

// The range the kernel takes a port from for a socket bound to port 0 or
// connected without a bind ("ip_local_port_range"); Linux's default when it
// cannot be read.
std::pair<int, int> ephemeralPortRange()
{
    std::ifstream file("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    int high = 0;
    if (file >> low >> high && 0 < low && low <= high && high <= 65535) {
        return {low, high};
    }
    return {32768, 60999};
}

// Ports outside the ephemeral range: below it when there is room, else above.
std::pair<int, int> pickableRange()
{
    constexpr int kLowest = 10000;
    constexpr int kEnough = 4000;
    const auto [low, high] = ephemeralPortRange();
    if (low - kLowest >= kEnough) {
        return {kLowest, low - 1};
    }
    if (65535 - high >= kEnough) {
        return {high + 1, 65535};
    }
    return {0, 0};
}

}  // namespace

std::uint16_t pickFreePort(const std::string& address)
{
    // Other tests' sockets bound to port 0 (or connecting) get their ports from
    // the ephemeral range: a port picked outside it cannot go to one of them
    // before the program that is told the port binds it.
    constexpr int kAttempts = 50;
    const auto [first, last] = pickableRange();
    if (first != 0) {
        thread_local std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> ports(first, last);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const auto candidate = static_cast<std::uint16_t>(ports(random));
            try {
                close(listenOn(address, candidate, false));
                return candidate;
            } catch (const std::runtime_error&) {
                // Taken: another candidate.
            }
        }
    }
    const int descriptor = listenOn(address, 0, false);
    const std::uint16_t port = boundPort(descriptor);
    close(descriptor);
    return port;
}

bool canBindPrivilegedPorts()
{
    const int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    // Port 1 is never a service here; binding it without listening takes nothing from anyone.
    const LoopbackEndpoint probe("127.0.0.1", 1);
    const bool allowed = bind(descriptor, probe.get(), probe.length) == 0 || errno == EADDRINUSE;
    close(descriptor);
    return allowed;
}

}  // namespace qvtest
