/*
 * Serves an in-memory body in chunks. setData copies the bytes and goes back to the start, and
 * reservePrefix grows the room kept ahead of each chunk until start is called. readNext copies the
 * next slice into a fresh JAsyncBuffer and advances _readPosition. unread and rewind only move
 * _readPosition back, so bytes can be sent again without the reader holding on to any buffer.
 */
#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jscheduler {

QvResult JAsyncBlockReader::setData(const QvMemBlock& data, uint32 chunkSize)
{
    // Equal sizes are refused too: a chunk size of 16 with a 16-byte prefix leaves 0 data bytes
    // per chunk, and readNext would never advance.
    if (chunkSize <= _reservedPrefix) {
        return QvResult::makeError(QvError::eBadParameter, u"Chunk size leaves no room for data", QV_LOCATION);
    }
    // Secret bytes of an earlier body are wiped while the store is reused.
    if (data.isSecure()) _data.setSecure(true);
    const QvResult result = _data.setData(data.getData(), data.getSize());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // Set again after the copy, so a non-secure body clears the flag that an earlier secure body
    // left.
    _data.setSecure(data.isSecure());
    _chunkSize = chunkSize;
    _readPosition = 0;
    return QvResult(QvError::eNoError);
}

QvResult JAsyncBlockReader::getSize(uint64& size)
{
    size = _data.getSize();
    return QvResult(QvError::eNoError);
}

QvResult JAsyncBlockReader::reservePrefix(uint32 size)
{
    if (_readId != 0) return QvResult::makeError(QvError::eBadState, u"Reader already active", QV_LOCATION);
    // The sum is widened to 64 bits so it cannot wrap. With a chunk size of 1024 and 1000 already
    // reserved, adding 24 is refused because no room would remain for data.
    if (static_cast<uint64>(_reservedPrefix) + size >= _chunkSize) {
        return QvResult::makeError(QvError::eTooLong, u"Attempted to reserve prefix larger than the buffer size",
                                   QV_LOCATION);
    }
    _reservedPrefix += size;
    return QvResult(QvError::eNoError);
}

QvResult JAsyncBlockReader::start(uint32 readId, std::weak_ptr<IAsyncSourceReaderListener> listener)
{
    _readId = readId;
    _listener = std::move(listener);
    _readPosition = 0;
    return QvResult(QvError::eNoError);
}

void JAsyncBlockReader::stop()
{
    _readId = 0;
}

QvResult JAsyncBlockReader::readNext(std::shared_ptr<JAsyncBuffer>& buffer)
{
    // An empty body answers eEnd on the first call, so it yields no buffer at all.
    if (_readPosition >= _data.getSize()) return QvResult(QvError::eEnd);

    std::shared_ptr<JAsyncBuffer> next(new (std::nothrow) JAsyncBuffer);
    if (!next) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    next->getStore().setSecure(_data.isSecure());

    // The room stays in front of the data, where addPrefix expects it.
    const uint32 chunk = std::min(_chunkSize - _reservedPrefix, _data.getSize() - _readPosition);
    QvResult result = next->allocate(_reservedPrefix + chunk);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = next->reservePrefix(_reservedPrefix);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    std::memcpy(next->getData(), _data.getData() + _readPosition, chunk);
    next->setLength(chunk);
    next->setSourceLength(chunk);
    _readPosition += chunk;
    buffer = std::move(next);
    return QvResult(QvError::eNoError);
}

void JAsyncBlockReader::unread(const std::shared_ptr<JAsyncBuffer>& buffer)
{
    if (!buffer) return;
    // Not the data length: a committed prefix is part of the data by now.
    _readPosition -= std::min(buffer->getSourceLength(), _readPosition);
    releaseBuffer(buffer);
}

void JAsyncBlockReader::releaseBuffer(const std::shared_ptr<JAsyncBuffer>&)
{
    // The buffer is the caller's copy; dropping the last reference frees (and,
    // for secure data, wipes) it.
}

QvResult JAsyncBlockReader::rewind()
{
    _readPosition = 0;
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jscheduler
