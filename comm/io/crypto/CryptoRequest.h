#pragma once
// One step of threaded crypto as a queue message (kind 5): the command, the
// handle it runs on and its input; once executed, the output, the extra data
// of a handshake step and the result code. The spare word carries the queue
// the executed request returns to.

#include <memory>

#include "comm/io/crypto/ICryptoHandle.h"
#include "comm/queues/IQueueMessage.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace comm::io::crypto {

class CryptoRequest final : public queues::IQueueMessage
{
public:
    enum Command : int32 { kHandshake = 1, kDecrypt = 2, kEncrypt = 3, kClose = 4, kRelease = 5 };
    static constexpr uint32 kControlStoreSize = 1024;

    CryptoRequest(int32 command, std::shared_ptr<ICryptoHandle> handle, std::shared_ptr<QvMemStore> data);

    int32 type() const override { return queues::kCryptoMessage; }
    bool hasSource() const override { return _source != 0; }
    void setSource(int32 queueId) override { _source = queueId; }
    uint32 getSpare() const { return _spare; }
    void setSpare(uint32 spare) { _spare = spare; }

    int32 command() const { return _command; }
    const std::shared_ptr<ICryptoHandle>& handle() const { return _handle; }
    const std::shared_ptr<QvMemStore>& data() const { return _data; }
    const std::shared_ptr<QvMemStore>& output() const { return _output; }
    const std::shared_ptr<QvMemStore>& extra() const { return _extra; }
    int32 result() const { return _result; }

    // Runs the command on the handle and keeps its output and result: handshake
    // into a 1024-byte store (extra data twice the input), decrypt and encrypt
    // into stores of twice the input, close into 1024 bytes, release nothing.
    void execute();

private:
    uint32 _spare = 0;
    int32 _source = 0;
    int32 _command;
    std::shared_ptr<ICryptoHandle> _handle;
    std::shared_ptr<QvMemStore> _data;
    std::shared_ptr<QvMemStore> _output;
    std::shared_ptr<QvMemStore> _extra;
    int32 _result = QvError::eNoError;
};

} // namespace comm::io::crypto
