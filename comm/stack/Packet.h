#pragma once
// The unit that travels through a chain of stacks: raw header bytes of a
// received frame (a reader over the frame's header area, empty for packets made
// here), headers pushed by layers on the way down (the last pushed on top), and
// a shared payload store (may be absent). Always held by shared pointer; a packet
// list skips null entries everywhere.

#include <memory>
#include <vector>

#include "comm/stack/IHeader.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"

class QvMemWriter;

namespace comm::stack {

class Packet;
using PacketPtr = std::shared_ptr<Packet>;
using PacketList = std::vector<PacketPtr>;

int32 makePacket(const Packet& headersOf, std::shared_ptr<QvMemStore> payload, PacketPtr& out);

class Packet
{
public:
    Packet() = default;
    Packet(QvMemReader rawHeaders, std::shared_ptr<QvMemStore> payload);
    explicit Packet(std::shared_ptr<QvMemStore> payload) : _payload(std::move(payload)) {}

    const std::shared_ptr<QvMemStore>& payload() const { return _payload; }
    // 0 without a store.
    uint32 payloadSize() const;
    // Pushed headers exist or raw header bytes remain unread.
    bool hasHeaders() const;
    // No headers and no payload bytes.
    bool isEmpty() const;

    // Pushes a clone of the header: 2000, or 2004.
    int32 pushHeader(const IHeader& header);
    // Fills the header from the top pushed header (serialised and read back:
    // 2017 when it does not read back all of its own bytes, and it stays), else
    // from the raw header bytes, which are consumed. 2000, or the read failure
    // with nothing removed.
    int32 popHeader(IHeader& header);
    // As popHeader, removing and consuming nothing.
    int32 peekHeader(IHeader& header) const;
    // The pushed headers, last pushed first, then the unread raw header bytes:
    // 2000, or the first write failure.
    int32 writeHeaders(QvMemWriter& writer) const;
    // A packet sharing the payload store, with a copy of the raw reader and of
    // the header queue: 2000, or 2004.
    int32 clone(PacketPtr& out) const;

private:
    friend int32 makePacket(const Packet& headersOf, std::shared_ptr<QvMemStore> payload, PacketPtr& out);

    int32 _readTop(IHeader& header) const;

    QvMemReader _rawHeaders;
    // The top is the back. A vector: most packets carry no pushed header, and an empty
    // vector, unlike a deque, costs no allocation.
    std::vector<std::shared_ptr<IHeader>> _headers;
    std::shared_ptr<QvMemStore> _payload;
};

// Packet factories: 2000, or 2004 when allocation fails; the forms that append
// to a list answer 2002 for a missing packet to copy headers from.
int32 makePacket(QvMemReader rawHeaders, std::shared_ptr<QvMemStore> payload, PacketPtr& out);
int32 makePacket(std::shared_ptr<QvMemStore> payload, PacketPtr& out);
// A packet with the headers (pushed and raw) of `headersOf` and a new payload.
int32 makePacket(const Packet& headersOf, std::shared_ptr<QvMemStore> payload, PacketPtr& out);
// An empty packet carrying one pushed header.
int32 makePacket(const IHeader& header, PacketPtr& out);
int32 makePacket(std::shared_ptr<QvMemStore> payload, const IHeader& header, PacketPtr& out);

int32 appendPacket(PacketList& list, std::shared_ptr<QvMemStore> payload);
int32 appendPacket(PacketList& list, const PacketPtr& headersOf, std::shared_ptr<QvMemStore> payload);
int32 appendPacket(PacketList& list, const IHeader& header);
int32 appendPacket(PacketList& list, std::shared_ptr<QvMemStore> payload, const IHeader& header);

// An empty payload store with the given capacity: 2000, or 2004.
int32 makeStore(uint32 capacity, std::shared_ptr<QvMemStore>& out);

// The bytes a packet carries on the wire: its payload store, or, when headers
// are still pushed on it, a new store with the headers then the payload:
// 2000, or the failure (2004).
int32 packetWireBytes(const Packet& packet, std::shared_ptr<QvMemStore>& out);

// The sum of the payload sizes of the list's non-null packets.
uint64 packetBytes(const PacketList& list);

} // namespace comm::stack
