/*
 * Runs a TLS layer whose crypto work happens elsewhere. Each step is posted to the dispatcher and
 * counted in _inFlight, and each answer returns through handleResponse, which checks the command
 * against the current state. A successful handshake answer moves the handler to data, links the
 * upper stack and queues any extra plaintext. Decrypted plaintext collects in _decrypted until the
 * push task sends it up. Ciphertext collects in _pullList, and notifyOutbound tells the device
 * side to pull it. close posts a release and unregisters the handle.
 */
#include "comm/io/crypto/ThreadedCryptoHandler.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/crypto/CryptoBuffers.h"
#include "comm/schedule/service/SchedulingService.h"
#include "comm/stack/StackLinking.h"

namespace comm::io::crypto {

namespace cs = comm::stack;

namespace {

// The states in which a response to the command is expected.
bool expectedIn(int32 command, int32 state)
{
    // Answers that arrive outside these states are logged and dropped by _handleResponse. Encrypt
    // answers are still taken while closing, so ciphertext from requests posted earlier still goes
    // down. Release is always accepted, and any unknown command never is.
    switch (command) {
    case CryptoRequest::kHandshake: return state == ThreadedCryptoHandler::kNew;
    case CryptoRequest::kDecrypt: return state == ThreadedCryptoHandler::kData;
    case CryptoRequest::kEncrypt: return state == ThreadedCryptoHandler::kData || state == ThreadedCryptoHandler::kClosing;
    case CryptoRequest::kClose: return state == ThreadedCryptoHandler::kClosing;
    case CryptoRequest::kRelease: return true;
    default: return false;
    }
}

} // namespace

ThreadedCryptoHandler::ThreadedCryptoHandler(CryptoParams params, std::shared_ptr<ICryptoHandle> handle,
                                             UpperStackFactory upper, std::shared_ptr<CryptoDispatcher> dispatcher)
    : TlsHandlerBase(u"ThreadedCryptoHandler", std::move(params), std::move(handle), std::move(upper)),
      _dispatcher(std::move(dispatcher))
{
}

// A request is counted in _inFlight only when posting it succeeds, and isDrained waits for that
// count to return to zero. A failed post is logged and forwarded as an io error. push and pull
// ignore the returned code.
int32 ThreadedCryptoHandler::_postRequest(int32 command, std::shared_ptr<QvMemStore> data)
{
    const int32 code = _dispatcher->postRequest(command, _handle, std::move(data));
    if (!qvFailed(code)) {
        ++_inFlight;
        return QvError::eNoError;
    }
    logging::logResult(code, 3, _tag, u"_postRequest: failed to post request, command type %d", command);
    _forwardIoError();
    return code;
}

int32 ThreadedCryptoHandler::open(const std::shared_ptr<stack::IComponentIoStack>& ioStack)
{
    if (!_handle || !_params.config || !_params.stats || !_dispatcher) return QvError::ePreconditionFailed;
    int32 code = AbstractProtocolHandler::open(ioStack);
    if (qvFailed(code)) return code;
    // ongoing counts unfinished handshakes. _processHandshake counts it down when the handshake
    // succeeds, and _beginShutdown or close count it down when the handler leaves state new
    // without one.
    ++_params.stats->ongoing;
    const auto listener = std::dynamic_pointer_cast<ICryptoResponseListener>(self());
    // The dispatcher delivers answers for this handle to handleResponse through this listener.
    code = _dispatcher->registerHandle(_handle, listener);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"init: failed to register handle for dispatch");
        return code;
    }
    // The client posts its first handshake step with no input. A server waits for the peer's
    // bytes, which push posts.
    if (!_params.mode.isServer()) {
        code = _postRequest(CryptoRequest::kHandshake, nullptr);
        if (qvFailed(code)) return code;
    }
    // _queueDecrypted schedules delivery only once this task exists.
    _pushTask = collect::makeSharedNoThrow<schedule::PushTask>(std::dynamic_pointer_cast<schedule::IPushDriver>(self()));
    if (!_pushTask) return QvError::eNoMemory;
    // connections counts only handlers whose open got this far.
    ++_params.stats->connections;
    return QvError::eNoError;
}

int32 ThreadedCryptoHandler::close()
{
    AbstractProtocolHandler::close();
    // A second close returns here and posts nothing more.
    if (_state == kClosed) return QvError::eNoError;
    if (_handle) {
        if (_state == kNew) countDown(_params.stats->ongoing);
        // Lets the executor drop its share of the handle in order.
        _dispatcher->postRequest(CryptoRequest::kRelease, _handle, nullptr);
        const int32 code = _dispatcher->unregisterHandle(_handle);
        if (qvFailed(code)) logging::logResult(code, 3, _tag, u"close: failed to unregister handle from dispatcher");
    }
    // Zeroed so isDrained does not wait for answers to requests still outstanding at close.
    _inFlight = 0;
    if (_pushTask) _pushTask->cancel();
    _pushTask.reset();
    _state = kClosed;
    return QvError::eNoError;
}

int32 ThreadedCryptoHandler::push(cs::PacketList& packets)
{
    // Once closing or closed, received bytes are dropped and the push still succeeds.
    if (_state >= kClosing) return QvError::eNoError;
    Buffers buffers;
    const int32 code = prepareBuffers(packets, _params.coalesce, _tag, buffers);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"push: failed to prepare packets");
        return code;
    }
    // Each buffer becomes its own request: handshake input while new, ciphertext to decrypt in
    // data. A failed post raises an io error but does not fail the push.
    for (const auto& buffer : buffers) {
        if (_state == kNew) {
            _postRequest(CryptoRequest::kHandshake, buffer);
        } else if (_state == kData) {
            _postRequest(CryptoRequest::kDecrypt, buffer);
        }
    }
    return QvError::eNoError;
}

int32 ThreadedCryptoHandler::pull(cs::PacketList& packets)
{
    // Ciphertext already waiting goes down first, and a call that hands any over pulls no new
    // plaintext in that turn. Plaintext is pulled only in data.
    if (_handOverPullList(packets) || _state != kData) return QvError::eNoError;
    Buffers buffers;
    const int32 code = _pullPlaintext(buffers);
    if (qvFailed(code)) return code;
    // The ciphertext comes back later in handleResponse and waits in _pullList for the next pull.
    for (const auto& buffer : buffers) _postRequest(CryptoRequest::kEncrypt, buffer);
    return QvError::eNoError;
}

void ThreadedCryptoHandler::handleResponse(const CryptoRequest& response)
{
    // Guarded because close zeroes the count while answers may still arrive.
    if (_inFlight > 0) --_inFlight;
    const int32 result = response.result();
    // Success, 2013 (more input needed) and 2014 (the peer's close) are all processed. With 2014
    // the output is queued first, and then the shutdown starts and is forwarded up.
    if (!qvFailed(result) || result == QvError::eIncomplete || result == QvError::eEnd) {
        const int32 code = _handleResponse(response);
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"_handleResponse: failed to process response to %d command",
                               response.command());
            _forwardIoError();
        }
        if (result == QvError::eEnd) {
            _shutdown();
            _forwardShutdown();
        }
        return;
    }
    // Any other result ends the connection: an io error goes up, then the handler closes, unless
    // it is closed already.
    if (_state != kClosed) {
        _forwardIoError();
        close();
    }
}

int32 ThreadedCryptoHandler::_handleResponse(const CryptoRequest& response)
{
    const int32 command = response.command();
    if (!expectedIn(command, _state)) {
        logging::log(3, _tag, u"_handleResponse: invalid crypto command %d", command);
        return QvError::eNoError;
    }
    switch (command) {
    case CryptoRequest::kHandshake: return _processHandshake(response);
    // A decrypt answer without output is an error.
    case CryptoRequest::kDecrypt: return response.output() ? _queueDecrypted(response.output()) : QvError::eNullPointer;
    case CryptoRequest::kEncrypt:
    case CryptoRequest::kClose: {
        // A close answer may carry no alert bytes, but an encrypt answer must carry output.
        if (!response.output()) return command == CryptoRequest::kEncrypt ? QvError::eNullPointer : QvError::eNoError;
        const int32 code = appendBuffer(_pullList, response.output());
        if (qvFailed(code)) return code;
        cs::notifyOutbound(_id);
        return QvError::eNoError;
    }
    default: return QvError::eNoError;
    }
}

int32 ThreadedCryptoHandler::_processHandshake(const CryptoRequest& response)
{
    // Only a successful result finishes the handshake. Otherwise the state stays new and only the
    // bytes to send go down.
    if (!qvFailed(response.result())) {
        _timeout.cancel();
        _state = kData;
        countDown(_params.stats->ongoing);
        if (_handle->isResumed()) ++_params.stats->resumptions;
        if (_upper) {
            cs::StackPtr upper;
            const int32 code = attachUpperStack(self(), _upper, upper);
            if (qvFailed(code)) return code;
        }
        // Application data that came with the end of the handshake goes up
        // like decrypted data.
        if (response.extra() && response.extra()->getSize() > 0) {
            const int32 code = _queueDecrypted(response.extra());
            if (qvFailed(code)) return code;
        }
    }
    const int32 code = appendBuffer(_pullList, response.output());
    if (qvFailed(code)) return code;
    cs::notifyOutbound(_id);
    return QvError::eNoError;
}

int32 ThreadedCryptoHandler::_queueDecrypted(const std::shared_ptr<QvMemStore>& plaintext)
{
    const int32 code = appendBuffer(_decrypted, plaintext);
    // Nothing is scheduled when the append failed, nothing waits, no task exists (before open
    // finishes or after close), or the task cannot be scheduled now.
    if (qvFailed(code) || _decrypted.empty() || !_pushTask || !_pushTask->canSchedule()) return code;
    return comm::schedule::service::scheduleTask(_pushTask);
}

int32 ThreadedCryptoHandler::drivePush()
{
    cs::PacketList packets;
    // The swap takes everything queued so far. Answers that arrive later fill a fresh list and
    // schedule the task again.
    packets.swap(_decrypted);
    if (packets.empty()) return QvError::eNoError;
    const int32 code = _pushTarget(packets);
    // The failure is logged but not passed on to the task.
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"_push: error pushing packets to top stack");
    return QvError::eNoError;
}

int32 ThreadedCryptoHandler::_shutdown()
{
    bool alert = false;
    if (!_beginShutdown(alert)) return QvError::eNoError;
    // With an alert due, the close request writes the closing alert. Otherwise a release only lets
    // the executor drop the handle.
    return _postRequest(alert ? CryptoRequest::kClose : CryptoRequest::kRelease, nullptr);
}

} // namespace comm::io::crypto
