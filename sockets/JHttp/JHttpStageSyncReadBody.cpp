/*
 * Reads a response body into a memory store owned by the caller. It reads chunked, up to an
 * announced length, or until the peer closes, following the framing set by the base class. For an
 * announced length the store is sized once in onResponse. For the other two framings _grow
 * enlarges the store before each read, using growthStep and bounded by kMaxBodySize. On completion
 * and on a read failure the store holds exactly the bytes received.
 */
#include "sockets/JHttp/JHttpStageSyncReadBody.h"

#include <algorithm>

#include "sockets/JHttp/IHttpChunkedResponseListener.h"
#include "sockets/JHttp/JHttpChunkedResponseReader.h"
#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jhttp {

namespace {

constexpr uint32 kMinFreeBytes = 2048;
constexpr uint32 kMinStoreSize = 4096;
constexpr uint32 kMaxGrowthStep = 65536;

QvResult bodyTooBig()
{
    return QvResult::makeError(QvError::eTooMany, u"HTTP response body too big", QV_LOCATION);
}

} // namespace

uint32 JHttpStageSyncReadBody::growthStep(uint32 size, uint32 used)
{
    // Growth is needed only once fewer than kMinFreeBytes remain free, and the sum is taken in 64
    // bits: size 4096 with 2000 used gives 4048 < 4096, so the answer is 0.
    if (static_cast<uint64>(used) + kMinFreeBytes < size) return 0;
    // The step doubles the size, but lifts it to at least kMinStoreSize and caps each step at
    // kMaxGrowthStep: size 0 gives 4096, 4096 gives 4096, and 200000 gives 65536.
    uint32 step = size;
    if (size + step < kMinStoreSize) step = kMinStoreSize - size;
    step = std::min(step, kMaxGrowthStep);
    if (size >= kMaxBodySize) return 0;
    // The last step stops exactly at the limit: size 1040000 gives 8576.
    step = std::min(step, kMaxBodySize - size);
    return step;
}

void JHttpStageSyncReadBody::onResponse(JHttpResponse& response)
{
    JHttpStageReadBodyBase::onResponse(response);
    _used = 0;
    _store.resize(0);
    // An unknown length means chunked or until close, so the store starts empty and grows while
    // reading.
    if (!_lengthKnown) return;
    // The length is compared unsigned, so a negative length also counts as too big.
    if (static_cast<uint32>(_contentLength) > kMaxBodySize) {
        setFramingFailure(bodyTooBig());
        return;
    }
    // The store is sized exactly, so _readKnownLength stops as soon as it is full.
    const int32 code = _store.resize(static_cast<uint32>(_contentLength));
    if (qvFailed(code)) setFramingFailure(QvResult::errorReturned(code, QV_LOCATION));
}

bool JHttpStageSyncReadBody::_grow()
{
    const uint32 step = growthStep(_store.getSize(), _used);
    if (step > 0) {
        const int32 code = _store.resize(_store.getSize() + step);
        if (qvFailed(code)) {
            // The store is cut back to the bytes received before the failure is reported.
            _store.resize(_used);
            reportFailure(QvResult::errorReturned(code, QV_LOCATION));
            return false;
        }
    }
    // No growth happened and no room is left, which means the limit is reached.
    if (_used >= _store.getSize()) {
        _store.resize(_used);
        reportFailure(bodyTooBig());
        return false;
    }
    return true;
}

void JHttpStageSyncReadBody::_failRead(const QvResult& cause)
{
    _store.resize(_used);
    reportFailure(JHttpUtil::httpFailure(cause, u"Failed to read HTTP response body from the socket"));
}

void JHttpStageSyncReadBody::readAvailable()
{
    // Held for the loop: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    if (isFinished()) return;
    if (_chunked) {
        _readChunked();
    } else if (_lengthKnown) {
        _readKnownLength();
    } else {
        _readUntilClose();
    }
}

void JHttpStageSyncReadBody::_readChunked()
{
    while (!isFinished()) {
        if (!_grow()) return;
        uint32 count = 0;
        bool done = false;
        // The decoder writes only into the free space after _used.
        const QvResult read = _chunkedReader->read(_store.getData() + _used, _store.getSize() - _used, count, done);
        _used += count;
        _bytesRead += count;
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            _failRead(read);
            return;
        }
        if (done) {
            // Trailers are passed on before completion, so the listener gets them before the stage
            // finishes.
            if (_trailerListener != nullptr) _trailerListener->onTrailers(_chunkedReader->trailers());
            _store.resize(_used);
            reportComplete();
            return;
        }
        restartIdleTimeout();
    }
}

void JHttpStageSyncReadBody::_readKnownLength()
{
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    while (!isFinished() && _used < _store.getSize()) {
        uint32 count = 0;
        const QvResult read = socket->read(_store.getData() + _used, _store.getSize() - _used, count);
        _used += count;
        _bytesRead += count;
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            // The connection ended or failed before the announced length.
            _failRead(read);
            return;
        }
        // Zero bytes and no error, so the stage waits for the next readiness call.
        if (count == 0) return;
        restartIdleTimeout();
    }
    // Reached with the store full, unless a report was already made inside the loop.
    if (!isFinished()) reportComplete();
}

void JHttpStageSyncReadBody::_readUntilClose()
{
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    while (!isFinished()) {
        if (!_grow()) return;
        uint32 count = 0;
        const QvResult read = socket->read(_store.getData() + _used, _store.getSize() - _used, count);
        _used += count;
        _bytesRead += count;
        // End of stream is the normal end for this framing, so it is checked before any other
        // failure.
        if (read.getCode() == QvError::eEnd) {
            _store.resize(_used);
            reportComplete();
            return;
        }
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            _failRead(read);
            return;
        }
        if (count == 0) return;
        restartIdleTimeout();
    }
}

} // namespace sockets::jhttp
