/*
 * Implements the recording stack double and free packet helpers for tests. push keeps a copy of
 * each batch list. pull first runs onPull, then drains queued packets from the front, bounded by
 * pullLimit when it is nonzero. The two event handlers flatten each event into a RecordedEvent in
 * arrival order. The helpers build packets by copying byte vectors into fresh QvMemStores and read
 * packets back as payload, or as headers plus payload, so tests can compare plain bytes.
 */
#include "tests/support/comm/RecordingStack.h"

#include "runtime/Shared/Memory/QvMemWriter.h"

namespace qvtest {

namespace {

RecordedEvent record(const comm::stack::IStackEvent& event)
{
    RecordedEvent recorded;
    recorded.type = event.type();
    // Only error, detach and notify events carry extra data; any other type is recorded with
    // status 0 and an empty path.
    if (event.type() == comm::stack::kErrorEvent) {
        recorded.status = static_cast<const comm::stack::ErrorEvent&>(event).status();
    } else if (event.type() == comm::stack::kDetachEvent) {
        recorded.status = static_cast<const comm::stack::DetachEvent&>(event).status();
    } else if (event.type() == comm::stack::kNotifyEvent) {
        recorded.notifierPath = static_cast<const comm::stack::NotifyEvent&>(event).notifier().path;
    }
    return recorded;
}

std::shared_ptr<QvMemStore> storeOf(const std::vector<uint8>& bytes)
{
    // The store is sized to the bytes; an empty vector gives a zero-size store and skips the
    // write.
    auto store = std::make_shared<QvMemStore>(static_cast<uint32>(bytes.size()));
    if (!bytes.empty()) store->write(bytes.data(), static_cast<uint32>(bytes.size()), 0);
    return store;
}

} // namespace

int32 RecordingStack::push(comm::stack::PacketList& packets)
{
    // The list is copied, so the caller may clear or reuse its own list, while the packets
    // themselves are shared.
    pushes.push_back(packets);
    return 2000;
}

int32 RecordingStack::pull(comm::stack::PacketList& packets)
{
    ++pullCount;
    // onPull runs before the count is taken, so packets it queues can be handed out by this same
    // pull.
    if (onPull) onPull();
    // Example: five queued packets with pullLimit 2 come out as 2, 2, then 1 over three pulls;
    // with pullLimit 0 all five come out at once.
    const std::size_t count = pullLimit > 0 ? std::min(pullLimit, queued.size()) : queued.size();
    packets.insert(packets.end(), queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(count));
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(count));
    return 2000;
}

void RecordingStack::handleInbound(const comm::stack::IStackEvent& event)
{
    inbound.push_back(record(event));
}

void RecordingStack::handleOutbound(const comm::stack::IStackEvent& event)
{
    outbound.push_back(record(event));
    // The event is recorded before onOutbound runs, so the callback sees it already in `outbound`.
    if (onOutbound) onOutbound(event);
}

void RecordingStack::queue(const std::vector<uint8>& payload)
{
    queued.push_back(packetOf(payload));
}

std::vector<uint8> payloadBytes(const comm::stack::Packet& packet)
{
    // Returns early for an empty payload, so payload() is read only when there are bytes.
    if (packet.payloadSize() == 0) return {};
    const uint8* data = packet.payload()->getData();
    return std::vector<uint8>(data, data + packet.payloadSize());
}

std::vector<uint8> wireBytes(const comm::stack::Packet& packet)
{
    QvMemStore headers;
    QvMemWriter writer(headers);
    // Headers are serialised into a scratch store, and the payload bytes are appended after them.
    packet.writeHeaders(writer);
    std::vector<uint8> bytes(headers.getData(), headers.getData() + headers.getSize());
    const std::vector<uint8> payload = payloadBytes(packet);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

comm::stack::PacketPtr packetOf(const std::vector<uint8>& payload)
{
    return std::make_shared<comm::stack::Packet>(storeOf(payload));
}

comm::stack::PacketPtr receivedPacket(const std::vector<uint8>& headers, const std::vector<uint8>& payload)
{
    // Headers and payload each get their own copied store; the headers are handed over through a
    // reader on theirs.
    return std::make_shared<comm::stack::Packet>(QvMemReader(std::shared_ptr<QvMemBlock>(storeOf(headers))),
                                                 storeOf(payload));
}

std::vector<uint8> concatenatedPayloads(const comm::stack::PacketList& packets)
{
    std::vector<uint8> bytes;
    for (const auto& packet : packets) {
        // Null entries in the list are skipped.
        if (!packet) continue;
        const std::vector<uint8> payload = payloadBytes(*packet);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    return bytes;
}

std::vector<int32> RecordingStack::errorStatuses() const
{
    std::vector<int32> statuses;
    for (const RecordedEvent& event : outbound) {
        // Only outbound events count; ErrorEvents received inbound are not included.
        if (event.type == comm::stack::kErrorEvent) statuses.push_back(event.status);
    }
    return statuses;
}

} // namespace qvtest
