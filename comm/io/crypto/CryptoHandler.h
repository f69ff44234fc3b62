#pragma once
// The TLS layer of an io stack, run on the io thread: ciphertext comes up from
// the device side by push and leaves as plaintext to the stack above; plaintext
// pulled from above goes down encrypted. A client starts the handshake on open;
// handshake and closing records wait in the pull list until the device side
// pulls them.
//
// States: 0 new, 1 data (handshake done), 2 closing, 3 closed. Handshake,
// decrypt and encrypt failures close the handler and send the owner an
// ErrorEvent with 2010; a handshake that takes 40 seconds ends with 2024.

#include <memory>

#include "comm/io/crypto/CryptoParams.h"
#include "comm/io/crypto/ICryptoHandle.h"
#include "comm/io/crypto/UpperStackFactory.h"
#include "comm/io/handler/AbstractProtocolHandler.h"

namespace comm::io::crypto {

class CryptoHandler final : public handler::AbstractProtocolHandler<>
{
public:
    enum State : int32 { kNew = 0, kData = 1, kClosing = 2, kClosed = 3 };
    static constexpr int32 kHandshakeTimeoutSeconds = 40;
    static constexpr uint32 kControlStoreSize = 1024;

    CryptoHandler(CryptoParams params, std::shared_ptr<ICryptoHandle> handle, UpperStackFactory upper);

    bool isSettled() const override { return _state >= kClosing && isDrained(); }
    bool isDrained() const override { return _pullList.empty(); }
    // 2021 without a handle, settings or counters; the timeout's failure; a
    // client's first handshake step's failure (logged "open: failed to initiate
    // handshake"); else 2000.
    int32 open(const std::shared_ptr<stack::IComponentIoStack>& ioStack) override;
    int32 close() override;
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;
    void handleInbound(const comm::stack::IStackEvent& event) override;
    bool isDone() const override { return _done; }
    void markDone() override { _done = true; }

    int32 state() const { return _state; }

private:
    // One handshake step; plaintext that came with its end joins `plaintext`
    // when no upper stack takes it.
    int32 _handshakeStep(const std::shared_ptr<QvMemStore>& input, comm::stack::PacketList& plaintext);
    int32 _finishHandshake(const std::shared_ptr<QvMemStore>& extra, comm::stack::PacketList& plaintext);
    int32 _decrypt(const std::shared_ptr<QvMemStore>& input, comm::stack::PacketList& plaintext);
    int32 _encryptFromAbove(comm::stack::PacketList& packets);
    int32 _shutdown();
    void _fail(int32 code);

    int32 _state = kNew;
    CryptoParams _params;
    std::shared_ptr<ICryptoHandle> _handle;
    UpperStackFactory _upper;
    comm::stack::PacketList _pullList;
    bool _done = false;
};

// Links a stack made by the upper-stack factory above the handler, with an
// identity under the handler's owner: 2019 when the handler has no owner, else
// the factory's or the link's failure, or 2000.
int32 attachUpperStack(const comm::stack::StackPtr& handler, const UpperStackFactory& upper, comm::stack::StackPtr& out);

} // namespace comm::io::crypto
