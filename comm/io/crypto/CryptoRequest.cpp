/*
 * Executes one queued crypto command on its handle, sizing output stores for the command, and
 * keeps the result for whoever receives the request after it is posted back.
 */
#include "comm/io/crypto/CryptoRequest.h"

#include "comm/io/crypto/CryptoBuffers.h"

namespace comm::io::crypto {

CryptoRequest::CryptoRequest(int32 command, std::shared_ptr<ICryptoHandle> handle, std::shared_ptr<QvMemStore> data)
    : _command(command), _handle(std::move(handle)), _data(std::move(data))
{
}

void CryptoRequest::execute()
{
    // Without a handle no store is made and only the result is set.
    if (!_handle) {
        _result = QvError::eNullPointer;
        return;
    }
    const uint64 inputSize = _data ? _data->getSize() : 0;
    QvMemReader input = _data ? QvMemReader(_data) : QvMemReader();
    const bool control = _command == kHandshake || _command == kClose;
    int32 code = QvError::eNoError;
    // Release allocates nothing and reaches the default branch, while decrypt or encrypt of 500
    // bytes gets a 1000-byte output.
    if (_command != kRelease) code = makeOutputStore(control ? kControlStoreSize : inputSize * 2, _output);
    if (!qvFailed(code) && _command == kHandshake) code = makeOutputStore(inputSize * 2, _extra);
    if (qvFailed(code)) {
        _result = code;
        return;
    }
    // An empty writer covers release, which has no output store.
    QvMemWriter output = _output ? QvMemWriter(_output) : QvMemWriter();
    switch (_command) {
    case kHandshake: {
        QvMemWriter extra(_extra);
        _result = _handle->handshake(input, output, extra);
        break;
    }
    case kDecrypt: _result = _handle->decrypt(input, output); break;
    case kEncrypt: _result = _handle->encrypt(input, output); break;
    case kClose: _result = _handle->close(output); break;
    default: _result = QvError::eNoError; break;
    }
}

} // namespace comm::io::crypto
