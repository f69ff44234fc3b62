/*
 * Chains readers through one index, _current, into _readers; kNoReader means there are no readers
 * or all are exhausted. start and rewind make index 0 current and start it with this composite as
 * its listener. readNext moves on at each eEnd. unread and releaseBuffer go to whichever reader is
 * current. Inner onDataAvailable calls reach the composite's listener only while it still exists.
 */
#include "sockets/JScheduler/Readers/JAsyncCompositeReader.h"

#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jscheduler {

QvResult JAsyncCompositeReader::addReader(std::shared_ptr<IAsyncSourceReader> reader)
{
    // A null reader is refused here, so the later loops can call through every entry without a
    // check.
    if (!reader) return QvResult::makeError(QvError::eBadParameter, u"No reader to add", QV_LOCATION);
    _readers.push_back(std::move(reader));
    return QvResult(QvError::eNoError);
}

QvResult JAsyncCompositeReader::getSize(uint64& size)
{
    uint64 total = 0;
    for (const std::shared_ptr<IAsyncSourceReader>& reader : _readers) {
        uint64 readerSize = 0;
        const QvResult result = reader->getSize(readerSize);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        total += readerSize;
    }
    // size is written only after every reader has answered, so a failure leaves the caller's value
    // as it was.
    size = total;
    return QvResult(QvError::eNoError);
}

QvResult JAsyncCompositeReader::reservePrefix(uint32 size)
{
    for (const std::shared_ptr<IAsyncSourceReader>& reader : _readers) {
        // A failure stops the loop; the readers before it keep the room they already reserved.
        const QvResult result = reader->reservePrefix(size);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult JAsyncCompositeReader::start(uint32 readId, std::weak_ptr<IAsyncSourceReaderListener> listener)
{
    _readId = readId;
    _listener = std::move(listener);
    _current = _readers.empty() ? kNoReader : 0;
    if (_current == kNoReader) return QvResult(QvError::eNoError);
    const QvResult result = _startCurrent();
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void JAsyncCompositeReader::stop()
{
    if (_current != kNoReader) _readers[_current]->stop();
    _readId = 0;
}

QvResult JAsyncCompositeReader::readNext(std::shared_ptr<JAsyncBuffer>& buffer)
{
    if (_current == kNoReader) return QvResult(QvError::eEnd);
    QvResult result = _readers[_current]->readNext(buffer);
    // This loops because the next reader may be empty too. With readers of sizes 0, 0 and 5, one
    // call stops the first two, starts the third and answers its bytes.
    while (result.getCode() == QvError::eEnd) {
        _readers[_current]->stop();
        // Past the last reader, _current becomes kNoReader, so later readNext calls answer eEnd
        // without touching any reader.
        if (++_current == _readers.size()) {
            _current = kNoReader;
            return QvResult(QvError::eEnd);
        }
        result = _startCurrent();
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        result = _readers[_current]->readNext(buffer);
    }
    return result;
}

void JAsyncCompositeReader::unread(const std::shared_ptr<JAsyncBuffer>& buffer)
{
    if (_current != kNoReader) _readers[_current]->unread(buffer);
}

void JAsyncCompositeReader::releaseBuffer(const std::shared_ptr<JAsyncBuffer>& buffer)
{
    if (_current != kNoReader) _readers[_current]->releaseBuffer(buffer);
}

QvResult JAsyncCompositeReader::rewind()
{
    for (const std::shared_ptr<IAsyncSourceReader>& reader : _readers) {
        const QvResult result = reader->rewind();
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    }
    // While started, the first reader must be started again when a later one
    // (or none, after the end) was current.
    const bool started = _readId != 0;
    // Reader 0 is left running when it is already current, so only a later reader needs stopping;
    // after the end, none is running.
    if (started && _current != kNoReader && _current != 0) _readers[_current]->stop();
    const bool restartFirst = started && _current != 0;
    _current = _readers.empty() ? kNoReader : 0;
    if (restartFirst && _current == 0) {
        const QvResult result = _startCurrent();
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

void JAsyncCompositeReader::onDataAvailable()
{
    if (const std::shared_ptr<IAsyncSourceReaderListener> listener = _listener.lock()) listener->onDataAvailable();
}

QvResult JAsyncCompositeReader::_startCurrent()
{
    // weak_from_this gives an empty reference unless this composite is owned by a std::shared_ptr,
    // and then the inner readers' news reaches nobody.
    return _readers[_current]->start(_readId, weak_from_this());
}

} // namespace sockets::jscheduler
