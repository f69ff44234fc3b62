#pragma once
// The kinds of connection stages, one bit each: the connect manager ORs a
// stage's kind into the kind word of the socket it creates. A type of its own,
// apart from the connection-method bits of a connection record, which differ.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

enum class JStageKind : uint32
{
    // Stages that speak over a socket already made (HTTP exchanges) add no kind bit.
    eNoKindBits = 0,
    eDirectTcp = 1,
    eHttpProxy = 2,
    eSocks = 4,
    eTls = 16,
    eUdp = 32,
    eGatewayPing = 0x10000,
};

constexpr uint32 toKindBits(JStageKind kind) { return static_cast<uint32>(kind); }

} // namespace sockets::jinet
