#pragma once
// What the two TLS handlers share: the states, the copy of the builder's
// parameters, the handle, the optional upper-stack factory, the packets
// waiting to be pulled down, and the answers to stack events. A DetachEvent
// closes the handler; a ShutdownEvent starts its shutdown; a component added
// above an established session gets the session-layer values (CryptoInfoEvent).
//
// States: 0 new, 1 data (handshake done), 2 closing, 3 closed.

#include <memory>

#include "comm/io/crypto/CryptoBuffers.h"
#include "comm/io/crypto/CryptoParams.h"
#include "comm/io/crypto/ICryptoHandle.h"
#include "comm/io/crypto/UpperStackFactory.h"
#include "comm/io/handler/AbstractProtocolHandler.h"

namespace comm::io::crypto {

class TlsHandlerBase : public handler::AbstractProtocolHandler<>
{
public:
    enum State : int32 { kNew = 0, kData = 1, kClosing = 2, kClosed = 3 };
    static constexpr int32 kHandshakeTimeoutSeconds = 40;

    TlsHandlerBase(const QvChar* name, CryptoParams params, std::shared_ptr<ICryptoHandle> handle,
                   UpperStackFactory upper);

    bool isSettled() const override { return _state >= kClosing && isDrained(); }
    void handleInbound(const comm::stack::IStackEvent& event) override;
    bool isDone() const override { return _done; }
    void markDone() override { _done = true; }

    int32 state() const { return _state; }

protected:
    // The answer to a ShutdownEvent (and, threaded, to the peer's close).
    virtual int32 _shutdown() = 0;
    // The common start of a shutdown: false when there is nothing more to do
    // (closing already, or no handle); else closing, with "ongoing" counted
    // down for an unfinished handshake, and alert set when a closing alert is
    // due (an established session, "enableClose", no deprecated session layer).
    bool _beginShutdown(bool& alert);
    // The plaintext the stack above has to send, as buffers for encryption
    // (failures logged "_pull: error pulling from top" or "pull: failed to
    // prepare packets"). When coalescing it pulls until the stack above has
    // nothing more (at most kLargestCoalescedPull bytes). A pull that fails
    // after others ends the turn: what came before leaves, and the failure is
    // answered by the next call, as if that pull had been the next one.
    int32 _pullPlaintext(Buffers& out);
    // Hands the waiting packets over whole: false when none waited.
    bool _handOverPullList(comm::stack::PacketList& packets);

    int32 _state = kNew;
    CryptoParams _params;
    std::shared_ptr<ICryptoHandle> _handle;
    UpperStackFactory _upper;
    comm::stack::PacketList _pullList;

private:
    bool _done = false;
    // A pull from above that failed after others in the same turn.
    int32 _heldPullFailure = QvError::eNoError;
};

// Links a stack made by the upper-stack factory above the handler, with an
// identity under the handler's owner: 2019 when the handler has no owner, else
// the factory's or the link's failure, or 2000.
int32 attachUpperStack(const comm::stack::StackPtr& handler, const UpperStackFactory& upper,
                       comm::stack::StackPtr& out);

} // namespace comm::io::crypto
