/*
 * Keeps the proxy-discovery statistics in two process-wide atomics, updated with relaxed ordering
 * because each counter stands alone and guards no other data.
 */
#include "sockets/JInet/Interface/JInetStats.h"

#include <atomic>

namespace sockets::jinet {

namespace {

std::atomic<uint32> gProxySources{0};
std::atomic<uint32> gSocksProxyCount{0};

} // namespace

void JInetStats::addProxySources(uint32 bits)
{
    // Bits only accumulate here; nothing in this code clears them.
    gProxySources.fetch_or(bits, std::memory_order_relaxed);
}

void JInetStats::addSocksProxySources(uint32 bits)
{
    addProxySources(bits);
    gSocksProxyCount.fetch_add(1, std::memory_order_relaxed);
}

uint32 JInetStats::getProxySources()
{
    return gProxySources.load(std::memory_order_relaxed);
}

uint32 JInetStats::getSocksProxyCount()
{
    return gSocksProxyCount.load(std::memory_order_relaxed);
}

} // namespace sockets::jinet
