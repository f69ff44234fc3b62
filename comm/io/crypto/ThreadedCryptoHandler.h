#pragma once
// The TLS layer of an io stack with the crypto work moved off the io thread:
// every step (handshake input, ciphertext, plaintext, close) is posted through
// the dispatcher as a numbered request and continues when the executed request
// comes back on the handler's thread. Decrypted data goes up from a push task;
// ciphertext waits in the pull list until the device side pulls it.
//

#include <memory>

#include "comm/io/crypto/CryptoDispatcher.h"
#include "comm/io/crypto/TlsHandlerBase.h"
#include "comm/io/schedule/IIoDrivers.h"
#include "comm/io/schedule/IoTasks.h"

namespace comm::io::crypto {

class ThreadedCryptoHandler final : public TlsHandlerBase,
                                    public ICryptoResponseListener,
                                    public schedule::IPushDriver
{
public:
    ThreadedCryptoHandler(CryptoParams params, std::shared_ptr<ICryptoHandle> handle, UpperStackFactory upper,
                          std::shared_ptr<CryptoDispatcher> dispatcher);

    bool isDrained() const override { return _decrypted.empty() && _pullList.empty() && _inFlight == 0; }
    // 2021 without a handle, settings or counters; the timeout's failure; the
    // registration's failure (logged "init: failed to register handle for
    // dispatch"); the first handshake post's failure; 2004.
    int32 open(const std::shared_ptr<stack::IComponentIoStack>& ioStack) override;
    int32 close() override;
    int32 push(comm::stack::PacketList& packets) override;
    int32 pull(comm::stack::PacketList& packets) override;

    void handleResponse(const CryptoRequest& response) override;

    // The delivery side, driven by the push task.
    bool canPush() const override { return !_decrypted.empty(); }
    int32 drivePush() override;

    int32 inFlight() const { return _inFlight; }

private:
    int32 _postRequest(int32 command, std::shared_ptr<QvMemStore> data);
    int32 _handleResponse(const CryptoRequest& response);
    int32 _processHandshake(const CryptoRequest& response);
    int32 _queueDecrypted(const std::shared_ptr<QvMemStore>& plaintext);
    int32 _shutdown() override;

    std::shared_ptr<CryptoDispatcher> _dispatcher;
    int32 _inFlight = 0;
    std::shared_ptr<schedule::PushTask> _pushTask;
    comm::stack::PacketList _decrypted;
};

} // namespace comm::io::crypto
