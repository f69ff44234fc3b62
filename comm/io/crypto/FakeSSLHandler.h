#pragma once
// Fake SSL: a connection that looks like TLS 1.0 on the wire and carries its
// bytes in the clear. The initiator sends the client hello on open, the
// acceptor answers it, the initiator sends the client finish; from then on
// every packet travels in data records and the handler links the stack made by
// its upper-stack factory above itself.
//
// Acceptor states: 0 awaiting the hello, 1 awaiting the finish, 2 data.
// Initiator states: 0 awaiting the answer, 2 data. Received bytes gather in an
// accumulator until a block or record is whole. A malformed record fails the
// push with 2022, logged "push: error processing fake-ssl data", and an
// ErrorEvent with 2010 goes to the owner.

#include <memory>
#include <span>

#include "comm/io/crypto/UpperStackFactory.h"
#include "comm/io/handler/AbstractProtocolHandler.h"
#include "comm/stack/PayloadBuilder.h"

namespace comm::io::crypto {

class FakeSSLHandler final : public handler::AbstractProtocolHandler<>
{
public:
    enum Role : int32 { kAcceptor = 0, kInitiator = 1 };
    enum State : int32 { kAwaitingFirstBlock = 0, kAwaitingFinish = 1, kData = 2 };
    static constexpr int32 kHandshakeTimeoutSeconds = 40;
    static constexpr uint32 kAccumulatorCapacity = 16384;

    FakeSSLHandler(int32 role, UpperStackFactory upper);

    // 2021 without an upper-stack factory; the timeout's failure; 2000 (the
    // initiator's hello then waits to be pulled).
    int32 open(const std::shared_ptr<stack::IComponentIoStack>& ioStack) override;
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;
    bool isDone() const override { return _done; }
    void markDone() override { _done = true; }

    int32 state() const { return _state; }

private:
    int32 _process(QvMemReader& reader);
    int32 _startDataPhase(QvMemReader& reader);
    int32 _deliverRecords(QvMemReader& reader);
    int32 _queueBlock(std::span<const uint8> block);
    int32 _wrapPacket(const comm::stack::Packet& packet, comm::stack::PacketList& out) const;

    const int32 _role;
    int32 _state = kAwaitingFirstBlock;
    UpperStackFactory _upper;
    comm::stack::PayloadBuilder _accumulator{kAccumulatorCapacity};
    comm::stack::PacketList _pullList;
    bool _done = false;
};

// The data records at the reader's cursor, as far as they are whole, each
// payload as one packet; the cursor stops before a partial record. 2022 for a
// header that is not a data record of version 3.1 or a record of length 0.
int32 extractFakeSslRecords(QvMemReader& reader, comm::stack::PacketList& out);

} // namespace comm::io::crypto
