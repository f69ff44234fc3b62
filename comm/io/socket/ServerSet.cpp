/*
 * Hashes and compares server address sets so they can serve as unordered-container keys.
 */
#include "comm/io/socket/ServerSet.h"

#include "comm/io/socket/Endpoint.h"

namespace comm::io::socket {

std::size_t ServerSetHash::operator()(const config::ServerAddresses& set) const
{
    // Names are counted but not hashed by content; equal sets still hash equally, and the
    // arithmetic wraps in uint32. For example, 2 hosts, 2 IPs and port 443 give n = 5, then (5 x
    // 256 + 443) x 256 = 441088, XOR the first IP's hash.
    uint32 n = static_cast<uint32>(set.addresses.size() + set.names.size() + set.ips.size() + set.ports.size());
    if (!set.ports.empty())
        n = (n * 256u + static_cast<uint32>(set.ports.front())) * 256u;
    if (!set.ips.empty())
        n ^= hashText(set.ips.front());
    return n;
}

bool ServerSetEqual::operator()(const config::ServerAddresses& a, const config::ServerAddresses& b) const
{
    return a.addresses == b.addresses && a.names == b.names && a.ips == b.ips && a.ports == b.ports;
}

} // namespace comm::io::socket
