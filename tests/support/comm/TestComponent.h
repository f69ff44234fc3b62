#pragma once
// A protocol component for tests above an io stack: it records the events it
// gets and the bytes pushed to it, hands out the packets it was given to send
// (announcing them with a NotifyEvent), and settles when the test says so.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "comm/io/stack/IIoStackComponent.h"
#include "comm/stack/AbstractAtomicStack.h"
#include "tests/support/comm/RecordingStack.h"

namespace qvtest {

class TestComponent : public comm::stack::AbstractAtomicStack<comm::io::stack::IIoStackComponent>
{
public:
    explicit TestComponent(const QvChar* name = u"TestComponent") : AbstractAtomicStack(name) {}

    bool isSettled() const override { return settled; }
    bool isDrained() const override { return drained && queued.empty(); }
    int32 open(const std::shared_ptr<comm::io::stack::IComponentIoStack>&) override { return 2000; }
    int32 close() override { return 2000; }
    int32 timeout() override { return 2000; }
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;
    void handleInbound(const comm::stack::IStackEvent& event) override;

    // Queues the bytes in packets of at most blockSize bytes and raises a NotifyEvent.
    void send(const std::string& bytes, std::size_t blockSize);
    // Settles and tells its owner with a ShutdownEvent.
    void settle();
    std::vector<int32> inboundTypes() const;

    bool settled = true;
    bool drained = true;
    std::vector<RecordedEvent> inbound;
    std::string received;
    std::deque<comm::stack::PacketPtr> queued;
    // At most this many payload bytes per pull (0: everything queued).
    std::size_t pullBytes = 0;
    // The largest packet pushed to it.
    std::size_t largestPush = 0;
};

} // namespace qvtest
