/*
 * Keeps the shaping flag and the protocol version in atomics, so any thread may set or read them
 * without a lock.
 */
#include "comm/transport/GlobalShaping.h"

#include <atomic>

namespace comm::transport {

namespace {

std::atomic<bool> gShapingFlag{false};
std::atomic<uint16> gProtocolVersion{kDefaultProtocolVersion};

} // namespace

void setShapingFlag(bool on)
{
    gShapingFlag.store(on);
}

void setProcessProtocolVersion(uint16 version)
{
    gProtocolVersion.store(version);
}

uint16 processProtocolVersion()
{
    return gProtocolVersion.load();
}

bool shapingEnabled()
{
    // Both must hold: with the default version 15, shaping stays off even when the flag is set.
    return gShapingFlag.load() && gProtocolVersion.load() > kDefaultProtocolVersion;
}

} // namespace comm::transport
