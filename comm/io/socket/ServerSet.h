#pragma once
// Server address sets as keys of the assembler's provider cache: equal when
// their host, name and IP lists and ports are equal (the current host index
// is the assembly's, not the set's).

#include <cstddef>

#include "comm/config/ServerAddresses.h"

namespace comm::io::socket {

struct ServerSetHash
{
    // n = entries of the three text lists and the port list; with ports
    // n = (n x 256 + first port) x 256; with IPs n XOR the hash of the first IP.
    std::size_t operator()(const config::ServerAddresses& set) const;
};

struct ServerSetEqual
{
    bool operator()(const config::ServerAddresses& a, const config::ServerAddresses& b) const;
};

} // namespace comm::io::socket
