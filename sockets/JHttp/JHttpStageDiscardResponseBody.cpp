/*
 * Drops a response body in scratch-sized reads: start settles the byte bound and may complete at
 * once, and readAvailable either reads raw socket bytes until the bound is spent or hands over to
 * _discardChunked, which reads decoded bytes until the chunked reader reports done. Each pass with
 * progress restarts the idle time-out, and an eTimeout read returns to wait for the next
 * readiness.
 */
#include "sockets/JHttp/JHttpStageDiscardResponseBody.h"

#include <algorithm>
#include <array>

#include "sockets/JHttp/JHttpChunkedResponseReader.h"
#include "sockets/JHttp/JHttpStageSyncReadBody.h"
#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jhttp {

void JHttpStageDiscardResponseBody::start(jscheduler::IScheduler& scheduler)
{
    // A bound of 0 with a Content-Length of 500 gives 500, and a bound of 10000 with a known
    // length of 500 is lowered to 500; a chunked response announces kMaxBodySize, and a negative
    // length counts as 0.
    const uint32 announced = _chunked ? JHttpStageSyncReadBody::kMaxBodySize
                                      : static_cast<uint32>(std::max(_contentLength, 0));
    if (_bytesLeft == 0 || (_lengthKnown && announced != 0 && announced < _bytesLeft)) _bytesLeft = announced;
    // With nothing to read the stage completes without registering for reading.
    if (_bytesLeft == 0) {
        reportProgress();
        reportComplete();
        return;
    }
    JHttpStageReadBodyBase::start(scheduler);
}

void JHttpStageDiscardResponseBody::_discardChunked()
{
    std::array<uint8, kScratchSize> scratch;
    while (!isFinished()) {
        uint32 count = 0;
        bool done = false;
        const QvResult read = _chunkedReader->read(scratch.data(), std::min(_bytesLeft, kScratchSize), count, done);
        // min keeps the unsigned count from going below zero.
        _bytesLeft -= std::min(count, _bytesLeft);
        // The stage returns and waits for onReadable to call again; bytes this read returned are
        // already counted.
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            reportFailure(JHttpUtil::httpFailure(read, u"Failed to read and discard HTTP response body from the socket"));
            return;
        }
        restartIdleTimeout();
        if (done) {
            reportComplete();
            return;
        }
        // The bound is spent while the chunked reader has not reported done, so the body is
        // refused as too big.
        if (_bytesLeft == 0) {
            reportFailure(QvResult::makeError(QvError::eTooMany, u"HTTP response body too big", QV_LOCATION));
            return;
        }
    }
}

void JHttpStageDiscardResponseBody::readAvailable()
{
    // This owning pointer keeps the stage alive until the method returns, whatever the reports in
    // the loop do with other owners.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    if (_chunkedReader) {
        _discardChunked();
        return;
    }
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    std::array<uint8, kScratchSize> scratch;
    while (!isFinished()) {
        if (_bytesLeft == 0) {
            reportComplete();
            return;
        }
        uint32 count = 0;
        const QvResult read = socket->read(scratch.data(), std::min(_bytesLeft, kScratchSize), count);
        _bytesLeft -= std::min(count, _bytesLeft);
        // A time-out with no bytes waits for readiness; one that returned bytes counts them and
        // carries on.
        if (read.getCode() == QvError::eTimeout && count == 0) return;
        if (read.failed() && read.getCode() != QvError::eTimeout) {
            reportFailure(JHttpUtil::httpFailure(read, u"Failed to read and discard HTTP response body from the socket"));
            return;
        }
        if (count == 0) return;
        restartIdleTimeout();
    }
}

} // namespace sockets::jhttp
