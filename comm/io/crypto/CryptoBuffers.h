#pragma once
// Between packets and the byte buffers that crypto work runs on: the wire
// bytes of a packet list, joined into one buffer when coalescing, and output
// buffers turned back into packets.

#include <memory>
#include <vector>

#include "comm/logging/ILogPrefix.h"
#include "comm/stack/Packet.h"

namespace comm::io::crypto {

using Buffers = std::vector<std::shared_ptr<QvMemStore>>;

// When coalescing, a TLS layer pulls from above again while the stack gives
// packets, until their payloads reach this many bytes.
inline constexpr uint64 kLargestCoalescedPull = 65536;

// Nothing for an empty list. Coalescing, one packet is used as it is and several
// are joined into one buffer (a failure is logged "_coalescePackets: failed to
// coalesce %d packets" through the tag; a join that yields nothing is 2002);
// otherwise every packet with bytes is its own buffer. 2000, or the failure.
int32 prepareBuffers(const comm::stack::PacketList& packets, bool coalesce, const logging::ILogPrefix& tag,
                     Buffers& out);

// Appends the store as one packet when it holds bytes: 2000, or 2004.
int32 appendBuffer(comm::stack::PacketList& list, std::shared_ptr<QvMemStore> store);

// A store of the given capacity for crypto output: 2000, or 2004.
int32 makeOutputStore(uint64 capacity, std::shared_ptr<QvMemStore>& out);

} // namespace comm::io::crypto
