#pragma once
// The TLS layer of an io stack, run on the io thread: ciphertext comes up from
// the device side by push and leaves as plaintext to the stack above; plaintext
// pulled from above goes down encrypted. A client starts the handshake on open;
// handshake and closing records wait in the pull list until the device side
// pulls them.
//
// Handshake, decrypt and encrypt failures close the handler and send the owner an
// ErrorEvent with 2010; a handshake that takes 40 seconds ends with 2024.

#include <memory>

#include "comm/io/crypto/TlsHandlerBase.h"

namespace comm::io::crypto {

class CryptoHandler final : public TlsHandlerBase
{
public:
    static constexpr uint32 kControlStoreSize = 1024;

    CryptoHandler(CryptoParams params, std::shared_ptr<ICryptoHandle> handle, UpperStackFactory upper);

    bool isDrained() const override { return _pullList.empty(); }
    // 2021 without a handle, settings or counters; the timeout's failure; a
    // client's first handshake step's failure (logged "open: failed to initiate
    // handshake"); else 2000.
    int32 open(const std::shared_ptr<stack::IComponentIoStack>& ioStack) override;
    int32 close() override;
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;

private:
    // One handshake step; plaintext that came with its end joins `plaintext`
    // when no upper stack takes it.
    int32 _handshakeStep(const std::shared_ptr<QvMemStore>& input, comm::stack::PacketList& plaintext);
    int32 _finishHandshake(const std::shared_ptr<QvMemStore>& extra, comm::stack::PacketList& plaintext);
    int32 _decrypt(const std::shared_ptr<QvMemStore>& input, comm::stack::PacketList& plaintext);
    int32 _encryptFromAbove(comm::stack::PacketList& packets);
    int32 _shutdown() override;
    void _fail();
};

} // namespace comm::io::crypto
