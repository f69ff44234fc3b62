#pragma once
// The handler that joins a gateway over a freshly opened connection. It sits
// in the io stack between the device (or the crypto handler) and the RPC
// transport stack: open serializes the join request ("JOIN" first when the
// signature is on), the first pull hands it down, pushes accumulate the
// answer until it is complete, and the parsed answer is handed to the
// session's connection monitor (held weakly) exactly once. Bytes that follow
// the answer are then pushed up as one batch, and from then on the handler
// passes packets through both ways. A close before the answer reports a join
// failure (2020, or the close's failure code); so does the 20-second handler
// timeout, through the error it raises.
//
// Bounds: until the answer is complete the handler keeps at most the
// signature and one 16-bit frame (65539 bytes) plus the packet that passes
// them; an unframed answer that outgrows that fails with eTooMany (2011).
// Runs on the session's thread.

#include <memory>

#include "comm/io/handler/AbstractProtocolHandler.h"
#include "comm/session/rpc/IRpcConnectionMonitor.h"

namespace comm::session::handler {

class EPClientJoinHandler final : public comm::io::handler::AbstractProtocolHandler<>
{
public:
    static constexpr int32 kTimeoutSeconds = 20;
    static constexpr uint32 kAccumulatorCapacity = 0x4000;
    static constexpr uint32 kRequestCapacity = 1024;
    static constexpr uint32 kSignatureSize = 4;
    static constexpr uint32 kMaxAnswerBytes = kSignatureSize + 0xFFFF;

    EPClientJoinHandler(int32 connectionId, rpc::ConnectProperties request,
                        std::weak_ptr<rpc::IRpcConnectionMonitor> monitor, bool signature, bool framed);

    // Reads the answer from the start of the bytes: eInProgress (1005) while
    // it is incomplete; eBadProtocol (2025) for a wrong signature; the
    // parser's failure; else eNoError with `consumed` the bytes of signature
    // and answer. Failures are logged through the tag.
    static int32 parseAnswer(QvMemBlock& bytes, bool signature, bool framed, rpc::ConnectResponse& response,
                             uint32& consumed, const logging::ILogPrefix& tag);

    // Arms the timeout, then serializes the request (a failure is logged
    // "open: failed to serialize connect request for session %I64d").
    int32 open(const std::shared_ptr<comm::io::stack::IComponentIoStack>& ioStack) override;
    int32 close() override { return close(QvError::eNoError); }
    // Cancels the timeout; without an answer handed over, hands over a join
    // failure (2020 for a successful code, else the code). 2000.
    int32 close(int32 code);
    bool isDone() const override { return _done; }
    void markDone() override { _done = true; }
    bool isHandled() const { return _handled; }
    // The connection is being torn down by its owner: nothing is handed over
    // any more.
    void abandon()
    {
        _handled = true;
        _monitor.reset();
    }

    // Until done: accumulates and parses the answer (failures are logged
    // "push: failed to push one or more packets" and end the connection with
    // an ErrorEvent). Once done: up to the stack above.
    int32 push(comm::stack::PacketList& packets) override;
    // The request once; once done, from the stack above.
    int32 pull(comm::stack::PacketList& packets) override;
    // A DetachEvent closes with its status; other events as the base.
    void handleInbound(const comm::stack::IStackEvent& event) override;

private:
    int32 _push(comm::stack::PacketList& packets);
    int32 _accumulate(const comm::stack::PacketList& packets);
    int32 _parseResponse(rpc::ConnectResponse& response);
    int32 _handleConnect(const rpc::ConnectResponse& response);

    bool _done = false;
    int32 _connectionId;
    rpc::ConnectProperties _request;
    std::weak_ptr<rpc::IRpcConnectionMonitor> _monitor;
    bool _signature;
    bool _framed;
    bool _handled = false;
    comm::stack::PacketPtr _requestPacket;
    QvMemStore _accumulator{kAccumulatorCapacity};
    comm::stack::PacketList _remaining;
};

} // namespace comm::session::handler
