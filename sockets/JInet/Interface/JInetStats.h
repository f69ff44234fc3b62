#pragma once
// Process-wide statistics of proxy discovery: the source bits of every proxy
// that the browsers' settings gave, and how many of them were SOCKS proxies.
// Zero at start-up; any thread may add to them.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class JInetStats
{
public:
    JInetStats() = delete;

    // ORs the source bits into the word.
    static void addProxySources(uint32 bits);
    // The same, and counts one SOCKS proxy.
    static void addSocksProxySources(uint32 bits);

    static uint32 getProxySources();
    static uint32 getSocksProxyCount();
};

} // namespace sockets::jinet
