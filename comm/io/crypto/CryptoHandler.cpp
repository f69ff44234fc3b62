/*
 * Runs TLS inside an io stack through a crypto handle. The state moves from kNew through kData to
 * kClosed. push splits incoming ciphertext into buffers: while kNew each buffer is a handshake
 * step, and in kData it is decrypted. The plaintext from one push goes up in a single _pushTarget
 * call. Handshake flights and the close alert wait in _pullList for the device side's pull, and in
 * kData pull also encrypts plaintext pulled from above. stats->ongoing goes up at open and comes
 * down once, either when the handshake ends or when the handler closes while still kNew.
 */
#include "comm/io/crypto/CryptoHandler.h"

#include "comm/io/crypto/CryptoBuffers.h"
#include "comm/stack/StackLinking.h"

namespace comm::io::crypto {

namespace cs = comm::stack;

CryptoHandler::CryptoHandler(CryptoParams params, std::shared_ptr<ICryptoHandle> handle, UpperStackFactory upper)
    : TlsHandlerBase(u"CryptoHandler", std::move(params), std::move(handle), std::move(upper))
{
}

int32 CryptoHandler::open(const std::shared_ptr<stack::IComponentIoStack>& ioStack)
{
    // Checked before the base open, so a refused open leaves no timeout or stack state behind.
    if (!_handle || !_params.config || !_params.stats) return QvError::ePreconditionFailed;
    const int32 opened = AbstractProtocolHandler::open(ioStack);
    if (qvFailed(opened)) return opened;
    // Counted before the client's first step so that _finishHandshake or close can balance it.
    ++_params.stats->ongoing;
    if (!_params.mode.isServer()) {
        cs::PacketList plaintext;
        // A null input gives an empty reader, and eIncomplete is the expected answer because the
        // server must reply to the first flight.
        const int32 code = _handshakeStep(nullptr, plaintext);
        if (qvFailed(code) && code != QvError::eIncomplete) {
            logging::logResult(code, 3, _tag, u"open: failed to initiate handshake");
            return code;
        }
    }
    // Connections are counted at open for both roles, whether or not the handshake later
    // completes.
    ++_params.stats->connections;
    return QvError::eNoError;
}

int32 CryptoHandler::close()
{
    AbstractProtocolHandler::close();
    // Only the first close cleans the handle. ongoing drops here only for a close during the
    // handshake, because _finishHandshake has already lowered it otherwise.
    if (_handle && _state != kClosed) {
        if (_state == kNew) countDown(_params.stats->ongoing);
        _handle->cleanup();
    }
    _state = kClosed;
    return QvError::eNoError;
}

void CryptoHandler::_fail()
{
    // Closing first means the owner sees the handler already in kClosed when the error arrives.
    close();
    _forwardIoError();
}

int32 CryptoHandler::_handshakeStep(const std::shared_ptr<QvMemStore>& input, cs::PacketList& plaintext)
{
    const uint32 inputSize = input ? input->getSize() : 0;
    std::shared_ptr<QvMemStore> output;
    std::shared_ptr<QvMemStore> extra;
    // The doubled size is computed in 64 bits, so a 300-byte input gets a 600-byte extra store and
    // a large uint32 size cannot wrap.
    int32 code = makeOutputStore(kControlStoreSize, output);
    if (!qvFailed(code)) code = makeOutputStore(uint64{inputSize} * 2, extra);
    if (qvFailed(code)) return code;
    QvMemReader reader = input ? QvMemReader(input) : QvMemReader();
    QvMemWriter outputWriter(output);
    QvMemWriter extraWriter(extra);
    code = _handle->handshake(reader, outputWriter, extraWriter);
    // Success finishes the handshake and eIncomplete only queues the output; any other failure
    // closes the handler and forwards an io error.
    if (!qvFailed(code)) {
        const int32 finished = _finishHandshake(extra, plaintext);
        if (qvFailed(finished)) return finished;
    } else if (code != QvError::eIncomplete) {
        _fail();
        return code;
    }
    // Output is queued after an incomplete step too, since intermediate flights must reach the
    // peer.
    const int32 queued = appendBuffer(_pullList, output);
    if (qvFailed(queued)) return queued;
    cs::notifyOutbound(_id);
    return QvError::eNoError;
}

int32 CryptoHandler::_finishHandshake(const std::shared_ptr<QvMemStore>& extra, cs::PacketList& plaintext)
{
    _timeout.cancel();
    _state = kData;
    countDown(_params.stats->ongoing);
    // A resumed session also counts as a resumption, on top of the connection counted at open.
    if (_handle->isResumed()) ++_params.stats->resumptions;
    cs::PacketList extraPackets;
    const int32 split = appendBuffer(extraPackets, extra);
    if (qvFailed(split)) return split;
    if (_upper) {
        cs::StackPtr upper;
        // With its own upper stack attached, the data that came with the handshake goes up at once
        // instead of joining this push's plaintext.
        const int32 code = attachUpperStack(self(), _upper, upper);
        if (qvFailed(code)) return code;
        if (!extraPackets.empty()) _pushTarget(extraPackets);
        return QvError::eNoError;
    }
    // Without an upper stack of its own the stack above takes the data with
    // the rest of this push.
    plaintext.insert(plaintext.end(), extraPackets.begin(), extraPackets.end());
    return QvError::eNoError;
}

int32 CryptoHandler::_decrypt(const std::shared_ptr<QvMemStore>& input, cs::PacketList& plaintext)
{
    std::shared_ptr<QvMemStore> output;
    // A 500-byte ciphertext buffer gets a 1000-byte output store.
    int32 code = makeOutputStore(uint64{input->getSize()} * 2, output);
    if (qvFailed(code)) return code;
    QvMemReader reader(input);
    QvMemWriter writer(output);
    code = _handle->decrypt(reader, writer);
    // On eEnd the plaintext before the peer's close is still delivered; then close runs without
    // _fail, so no io error is forwarded and push does not log.
    if (!qvFailed(code) || code == QvError::eEnd) {
        const int32 split = appendBuffer(plaintext, output);
        if (code == QvError::eEnd) {
            close();
            return code;
        }
        return split;
    }
    _fail();
    return code;
}

int32 CryptoHandler::push(cs::PacketList& packets)
{
    // From kClosing on, incoming bytes are dropped silently.
    if (_state >= kClosing) return QvError::eNoError;
    Buffers buffers;
    int32 code = prepareBuffers(packets, _params.coalesce, _tag, buffers);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"push: failed to prepare packets");
        return code;
    }
    cs::PacketList plaintext;
    // A step that finishes the handshake switches the state to kData, so the next buffer of the
    // same push is decrypted. After _fail the state is kClosed and neither branch runs.
    for (const auto& buffer : buffers) {
        if (_state == kNew) {
            code = _handshakeStep(buffer, plaintext);
            if (qvFailed(code) && code != QvError::eIncomplete) {
                logging::logResult(code, 3, _tag, u"push: error processing handshake");
            }
        } else if (_state == kData) {
            code = _decrypt(buffer, plaintext);
            if (qvFailed(code) && code != QvError::eEnd) logging::logResult(code, 3, _tag, u"push: error decrypting packets");
        }
    }
    if (!plaintext.empty()) {
        const int32 pushed = _pushTarget(plaintext);
        if (qvFailed(pushed)) logging::logResult(pushed, 3, _tag, u"push: error pushing packets to top stack");
    }
    // Once the buffers are prepared, push returns eNoError; later failures are only logged and
    // reported through _fail.
    return QvError::eNoError;
}

int32 CryptoHandler::pull(cs::PacketList& packets)
{
    // Encryption happens only when _handOverPullList returns false and the handshake is done.
    if (_handOverPullList(packets) || _state != kData) return QvError::eNoError;
    return _encryptFromAbove(packets);
}

int32 CryptoHandler::_encryptFromAbove(cs::PacketList& packets)
{
    Buffers buffers;
    int32 code = _pullPlaintext(buffers);
    if (qvFailed(code)) return code;
    for (const auto& buffer : buffers) {
        std::shared_ptr<QvMemStore> output;
        // If the store cannot be made, encrypt is skipped and the failure closes the handler;
        // packets appended for earlier buffers stay in `packets`.
        code = makeOutputStore(uint64{buffer->getSize()} * 2, output);
        QvMemReader reader(buffer);
        QvMemWriter writer(output);
        if (!qvFailed(code)) code = _handle->encrypt(reader, writer);
        if (!qvFailed(code)) code = appendBuffer(packets, output);
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"pull: failed to encrypt outgoing data");
            _fail();
            return code;
        }
    }
    return QvError::eNoError;
}

int32 CryptoHandler::_shutdown()
{
    bool alertDue = false;
    // _beginShutdown decides whether a close alert is due, and no alert means nothing to send.
    if (!_beginShutdown(alertDue) || !alertDue) return QvError::eNoError;
    std::shared_ptr<QvMemStore> alert;
    int32 code = makeOutputStore(kControlStoreSize, alert);
    QvMemWriter writer(alert);
    // The handle writes its close alert into the store and cleans itself up even if writing fails.
    if (!qvFailed(code)) code = _handle->close(writer);
    if (!qvFailed(code)) code = appendBuffer(_pullList, alert);
    if (qvFailed(code)) return code;
    cs::notifyOutbound(_id);
    return QvError::eNoError;
}

} // namespace comm::io::crypto
