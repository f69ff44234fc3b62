#pragma once
// Socket addresses of loopback test peers: a numeric address (an address of
// 127.0.0.0/8 or "::1") and a port, as the sockets API wants them, plus the
// port choices that peers and proxy launchers make.

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace qvtest {

struct LoopbackEndpoint {
    sockaddr_storage storage{};
    socklen_t length = 0;

    // Throws std::invalid_argument when address is not a numeric IPv4 or IPv6
    // address.
    LoopbackEndpoint(const std::string& address, std::uint16_t port);

    int family() const { return storage.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// A TCP socket (close-on-exec) bound to address:port and listening; port 0
// picks a free port. Throws std::runtime_error naming the address and port
// when the bind fails (for example a port below 1024 without privileges).
int listenOn(const std::string& address, std::uint16_t port, bool nonBlocking);

// The port a bound socket got.
std::uint16_t boundPort(int descriptor);

// A port that was free on address a moment ago (bound, then closed), for a
// program that must be told its port in its configuration. It is picked at
// random outside the kernel's ephemeral range, so that no other test's socket
// bound to port 0 can take it in between; another test that picks ports the
// same way still may: launchers retry on "in use".
std::uint16_t pickFreePort(const std::string& address);

// True when this process may bind ports below 1024 (root, or
// CAP_NET_BIND_SERVICE, or a lowered ip_unprivileged_port_start). Tests that
// need port 80 or 443 skip with a message naming the port otherwise.
bool canBindPrivilegedPorts();

}  // namespace qvtest
