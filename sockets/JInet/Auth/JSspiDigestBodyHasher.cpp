/*
 * Hashes a request body as it arrives. start makes the MD5 object, registers itself with the body
 * reader and drains whatever is already available. Later data resumes draining through
 * onDataAvailable. At the end, _finish stores the digest on the reader and rewinds it, and _report
 * tells the listener exactly once. _done marks the end of reading and reporting, and _reading
 * blocks nested drains.
 */
#include "sockets/JInet/Auth/JSspiDigestBodyHasher.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvMd5Local.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jinet {

namespace {

constexpr uint32 kReadId = 1;

} // namespace

QvResult JSspiDigestBodyHasher::start(std::shared_ptr<jscheduler::IAsyncSourceReader> body,
                                      std::weak_ptr<ISspiDigestBodyHasherListener> listener)
{
    QvResult made = QvMd5Local::create(_md5);
    if (made.failed()) {
        made.logWithText(2, u"Failed to create the MD5 hash of the request body");
        return QvResult::errorReturned(made, QV_LOCATION);
    }
    _body = std::move(body);
    _listener = std::move(listener);
    // weak_from_this needs the hasher to be owned by a shared_ptr, as the session's make_shared
    // provides.
    const QvResult started = _body->start(kReadId, weak_from_this());
    if (started.failed()) return QvResult::errorReturned(started, QV_LOCATION);
    // Data already buffered is hashed at once, which can finish and report before start returns.
    _readAll();
    return QvResult(QvError::eNoError);
}

void JSspiDigestBodyHasher::stop()
{
    _listener.reset();
    // Once reading has finished or failed the reader was already stopped, so it is stopped only
    // while still active.
    if (_body && !_done) _body->stop();
    _done = true;
}

void JSspiDigestBodyHasher::onDataAvailable()
{
    // A signal raised during _readAll is left to the running loop, and signals after the end are
    // ignored.
    if (!_reading && !_done) _readAll();
}

void JSspiDigestBodyHasher::_readAll()
{
    // A listener may drop this hasher while it is told.
    const std::shared_ptr<JSspiDigestBodyHasher> self = shared_from_this();
    _reading = true;
    while (!_done) {
        std::shared_ptr<jscheduler::JAsyncBuffer> buffer;
        const QvResult read = _body->readNext(buffer);
        // eTimeout means no more data for now; the loop exits and onDataAvailable restarts it.
        if (read.getCode() == QvError::eTimeout) break;
        if (read.getCode() == QvError::eEnd) {
            _report(_finish());
            break;
        }
        // A read error is treated like a hash error; a buffer returned by the read is released in
        // both cases.
        const QvResult hashed = read.failed() ? read : _hashBuffer(buffer);
        if (buffer) _body->releaseBuffer(buffer);
        // _report sets _done, which ends the loop after a failure.
        if (hashed.failed()) {
            _body->stop();
            _report(hashed);
        }
    }
    _reading = false;
}

QvResult JSspiDigestBodyHasher::_hashBuffer(const std::shared_ptr<jscheduler::JAsyncBuffer>& buffer)
{
    if (!buffer || buffer->getLength() == 0) return QvResult(QvError::eNoError);
    QvMemBlock block(buffer->getData(), buffer->getLength());
    QvMemReader input(block);
    const int32 code = _md5->update(input);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult JSspiDigestBodyHasher::_finish()
{
    // The reader is stopped before finalizing; the digest then becomes its cached data and a
    // rewind follows, with either failure reported.
    _body->stop();
    QvMemStore digest;
    QvMemWriter output(digest);
    const int32 code = _md5->final(output);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    QvResult done = _body->setCachedData(digest);
    if (done.succeeded()) done = _body->rewind();
    if (done.failed()) return QvResult::errorReturned(done, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void JSspiDigestBodyHasher::_report(const QvResult& result)
{
    _done = true;
    // The listener is taken and cleared before it is told, so a second report reaches nobody.
    const std::shared_ptr<ISspiDigestBodyHasherListener> listener = _listener.lock();
    _listener.reset();
    if (!listener) return;
    if (result.failed()) {
        listener->onHashFailed(result);
    } else {
        listener->onHashDone();
    }
}

} // namespace sockets::jinet
