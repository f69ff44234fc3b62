/*
 * Sends a request by pumping its wire stream into the socket. start resets the per-run state and
 * starts the stream with this stage as its listener. Socket readiness, new stream data and
 * writable events each drive _pump, which loops _pumpStep until it must wait or the stage ends.
 * Each step writes one block, or holds what the socket did not take. After the stream's end, each
 * step flushes and watches for writability until the flush takes everything. The report overrides
 * run _endWork once, guarded by _ended, so later events and reports do nothing.
 */
#include "sockets/JHttp/JHttpStageSendRequest.h"

#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JHttp/JHttpStageReadBase.h"
#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jhttp {

namespace {

constexpr uint32 kRequestReadId = 1;

} // namespace

QvResult JHttpStageSendRequest::setRequest(JHttpRequest& request)
{
    // The old stream is dropped before building, so a failed build leaves no stream and start then
    // reports "No HTTP request".
    _stream.reset();
    QvResult built = request.createReader(_stream);
    if (built.failed()) return QvResult::errorReturned(built, QV_LOCATION);
    return built;
}

void JHttpStageSendRequest::start(jscheduler::IScheduler& scheduler)
{
    _ended = false;
    _bytesSent = 0;
    _streamExhausted = false;
    _heldBlock.reset();
    if (!_stream) {
        reportProgress();
        reportFailure(QvResult::makeError(QvError::eNotInitialized, u"No HTTP request", QV_LOCATION));
        return;
    }
    const std::shared_ptr<JHttpStageSendRequest> self =
        std::static_pointer_cast<JHttpStageSendRequest>(shared_from_this());
    // A weak reference is given to the stream so that the stream does not keep the stage alive.
    const QvResult started = _stream->start(kRequestReadId, std::weak_ptr<jscheduler::IAsyncSourceReaderListener>(self));
    if (started.failed()) {
        reportProgress();
        reportFailure(started);
        return;
    }
    // An idle time-out of 0 means no timer is armed at any point.
    if (_idleTimeoutMs != 0) startTimeout(scheduler, _idleTimeoutMs);
    JConnectorStageBase::start(scheduler);
}

void JHttpStageSendRequest::_restartIdleTimeout()
{
    jscheduler::IScheduler* scheduler = JConnectorStageBase::getScheduler();
    // Nothing is rearmed when time-outs are off or when no scheduler is set yet.
    if (_idleTimeoutMs == 0 || scheduler == nullptr) return;
    cancelTimeout();
    startTimeout(*scheduler, _idleTimeoutMs);
}

void JHttpStageSendRequest::onSocketReady()
{
    _restartIdleTimeout();
    _pump();
}

QvResult JHttpStageSendRequest::_watchForWriting()
{
    const std::shared_ptr<JHttpStageSendRequest> self =
        std::static_pointer_cast<JHttpStageSendRequest>(shared_from_this());
    const QvResult registered = getSocket()->monitor(*JConnectorStageBase::getScheduler(), kWritable, self);
    if (registered.failed())
        return JHttpUtil::httpFailure(registered, u"Failed to register socket for write monitoring");
    return registered;
}

void JHttpStageSendRequest::_stopWatching()
{
    withdrawSocket();
}

void JHttpStageSendRequest::_pump()
{
    // Held for the loop: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    // All work is in _pumpStep; the loop stops when it returns false or when a report has set
    // _ended.
    while (!_ended && _pumpStep()) {
    }
}

bool JHttpStageSendRequest::_pumpStep()
{
    const std::shared_ptr<jscheduler::JSocket>& socket = getSocket();
    if (_streamExhausted) {
        // Write monitoring is withdrawn before flushing and registered again only if the flush
        // leaves bytes behind.
        _stopWatching();
        const QvResult flushed = socket->flush();
        if (flushed.getCode() == QvNetworkStatus::eFlushAll) {
            reportComplete();
            return false;
        }
        // Each of these codes means bytes remain to be flushed, so the stage waits for writability
        // and flushes again on the next event.
        if (flushed.getCode() == QvError::eNoError || flushed.getCode() == QvError::eTimeout ||
            flushed.getCode() == QvNetworkStatus::eFlushSome || flushed.getCode() == QvNetworkStatus::eFlushNone) {
            const QvResult watched = _watchForWriting();
            if (watched.failed()) reportFailure(watched);
            else _restartIdleTimeout();
            return false;
        }
        reportFailure(flushed);
        return false;
    }

    // A held remainder goes out before the stream is read again, which keeps the bytes in order.
    std::shared_ptr<jscheduler::JAsyncBuffer> block = std::move(_heldBlock);
    if (!block) {
        const QvResult read = _stream->readNext(block);
        // The stream has no block ready yet; onDataAvailable restarts the pump when it does.
        if (read.getCode() == QvError::eTimeout) return false;
        // The end of the stream is not completion yet: returning true runs the flush branch on the
        // next step.
        if (read.getCode() == QvError::eEnd) {
            _streamExhausted = true;
            return true;
        }
        if (read.failed()) {
            reportFailure(JHttpUtil::httpFailure(read, u"Failed to read HTTP request"));
            return false;
        }
    }
    uint32 written = 0;
    const QvResult write = socket->write(block->getData(), block->getLength(), written);
    // A failed write that took nothing also lands here, and _endWork then drops the held block.
    if (written < block->getLength()) {
        // Kept here rather than pushed back: a reader moves back by whole blocks, and
        // the written part must not go out again.
        block->consume(written);
        _heldBlock = std::move(block);
    } else {
        _stream->releaseBuffer(block);
    }
    if (write.getCode() == QvError::eTimeout) {
        // A timed-out write still counts its partial bytes, then waits for writability without
        // restarting the idle time-out.
        _bytesSent += written;
        const QvResult watched = _watchForWriting();
        if (watched.failed()) reportFailure(watched);
        return false;
    }
    if (write.failed()) {
        _stopWatching();
        reportFailure(JHttpUtil::httpFailure(write, u"Failed to send HTTP request"));
        return false;
    }
    _bytesSent += written;
    _restartIdleTimeout();
    return true;
}

void JHttpStageSendRequest::onDataAvailable()
{
    // Ignored until a socket is set; onSocketReady starts the pump once it is.
    if (!_ended && getSocket()) _pump();
}

void JHttpStageSendRequest::onSocketEvent(const std::shared_ptr<jscheduler::JSocket>&, uint32 readiness)
{
    if ((readiness & kWritable) != 0 && !_ended) _pump();
}

void JHttpStageSendRequest::_endWork()
{
    // _ended is set first, so any callback made during the steps below already sees the stage as
    // ended.
    _ended = true;
    _heldBlock.reset();
    cancelTimeout();
    if (_stream) _stream->stop();
}

void JHttpStageSendRequest::cancel()
{
    _endWork();
    _stopWatching();
    JConnectorStageBase::cancel();
}

void JHttpStageSendRequest::reportComplete()
{
    // Only the first report counts; a report from a later event is dropped.
    if (_ended) return;
    _endWork();
    JConnectorStageBase::reportComplete();
}

void JHttpStageSendRequest::reportFailure(const QvResult& result)
{
    if (_ended) return;
    _endWork();
    JConnectorStageBase::reportFailure(result);
}

void JHttpStageSendRequest::reportTimeout()
{
    if (_ended) return;
    _endWork();
    JConnectorStageBase::reportTimeout();
}

} // namespace sockets::jhttp
