/*
 * Implements the test component's stack calls and the test's handles on them. Pushes append each
 * packet's payload to received and track the largest one. Pulls hand queued packets out, up to the
 * pullBytes budget. Inbound events are recorded with the status of a detach. send() queues packets
 * and announces them to the stack; settle() flags the component and forwards a ShutdownEvent.
 */
#include "tests/support/comm/TestComponent.h"

#include <algorithm>

#include "comm/stack/StackLinking.h"

namespace qvtest {

int32 TestComponent::push(comm::stack::PacketList& packets)
{
    for (const auto& packet : packets) {
        const std::vector<uint8> bytes = payloadBytes(*packet);
        received.append(bytes.begin(), bytes.end());
        largestPush = std::max(largestPush, bytes.size());
    }
    // Always reports 2000, the success code the other helpers compare against.
    return 2000;
}

int32 TestComponent::pull(comm::stack::PacketList& packets)
{
    std::size_t bytes = 0;
    while (!queued.empty()) {
        const std::size_t size = queued.front()->payloadSize();
        // A packet that would overrun the budget stays queued, even the first. With pullBytes 100
        // and packets of 60, 30 and 20 bytes, two are pulled (60, then 90), and a single 150-byte
        // front packet pulls nothing.
        if (pullBytes != 0 && bytes + size > pullBytes) break;
        bytes += size;
        packets.push_back(std::move(queued.front()));
        queued.pop_front();
    }
    return 2000;
}

void TestComponent::handleInbound(const comm::stack::IStackEvent& event)
{
    RecordedEvent recorded;
    recorded.type = event.type();
    // Only a detach carries a status here; other event types keep the default one.
    if (event.type() == comm::stack::kDetachEvent) {
        recorded.status = static_cast<const comm::stack::DetachEvent&>(event).status();
    }
    inbound.push_back(recorded);
}

void TestComponent::send(const std::string& bytes, std::size_t blockSize)
{
    // Cuts the bytes into blockSize pieces: 10 bytes with blockSize 4 give packets of 4, 4 and 2.
    // The notify below is raised even when bytes is empty.
    for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
        const std::string piece = bytes.substr(at, blockSize);
        queued.push_back(packetOf(std::vector<uint8>(piece.begin(), piece.end())));
    }
    comm::stack::notifyOutbound(getStackId());
}

void TestComponent::settle()
{
    settled = true;
    comm::stack::forwardOutbound(getStackId(), comm::stack::ShutdownEvent());
}

std::vector<int32> TestComponent::inboundTypes() const
{
    std::vector<int32> types;
    for (const auto& event : inbound) types.push_back(event.type);
    return types;
}

} // namespace qvtest
