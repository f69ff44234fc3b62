#pragma once
// A stack for tests: it records what is pushed to it and the events it gets,
// hands out queued packets when pulled, and can pull the stack below it on
// every NotifyEvent it receives as an owner (as the io stack would).

#include <functional>
#include <memory>
#include <vector>

#include "comm/stack/AbstractAtomicStack.h"

namespace qvtest {

struct RecordedEvent
{
    int32 type = -1;
    int32 status = 0;                     // DetachEvent, ErrorEvent
    std::vector<int64> notifierPath;      // NotifyEvent
};

class RecordingStack : public comm::stack::AbstractAtomicStack<>
{
public:
    explicit RecordingStack(const QvChar* name = u"RecordingStack") : AbstractAtomicStack(name) {}

    // Records the batch.
    int32 push(comm::stack::PacketList& packets) override;
    // Hands out the queued packets: all of them, or `pullLimit` per pull when set.
    int32 pull(comm::stack::PacketList& packets) override;
    void handleInbound(const comm::stack::IStackEvent& event) override;
    void handleOutbound(const comm::stack::IStackEvent& event) override;

    // The statuses of the outbound ErrorEvents, in order.
    std::vector<int32> errorStatuses() const;

    // Queues a packet with a copy of the bytes as payload.
    void queue(const std::vector<uint8>& payload);
    void queue(comm::stack::PacketPtr packet) { queued.push_back(std::move(packet)); }

    std::vector<comm::stack::PacketList> pushes;
    comm::stack::PacketList queued;
    std::size_t pullLimit = 0;
    int32 pullCount = 0;
    std::vector<RecordedEvent> inbound;
    std::vector<RecordedEvent> outbound;
    // Called with each outbound event after it is recorded.
    std::function<void(const comm::stack::IStackEvent&)> onOutbound;
    // Called at the start of each pull, before the queued packets are handed out.
    std::function<void()> onPull;
};

// The payload bytes of a packet.
std::vector<uint8> payloadBytes(const comm::stack::Packet& packet);
// Its headers as written on the wire (outermost first), then the payload.
std::vector<uint8> wireBytes(const comm::stack::Packet& packet);
// A packet with a copy of the bytes as payload.
comm::stack::PacketPtr packetOf(const std::vector<uint8>& payload);
// A packet whose raw header bytes and payload are copies of the given bytes.
comm::stack::PacketPtr receivedPacket(const std::vector<uint8>& headers, const std::vector<uint8>& payload);
// Payloads of every packet of the list, concatenated.
std::vector<uint8> concatenatedPayloads(const comm::stack::PacketList& packets);

} // namespace qvtest
