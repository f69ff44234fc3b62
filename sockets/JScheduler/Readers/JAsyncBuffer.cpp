/*
 * Tracks where one chunk lies inside its store. allocate resizes the store and resets the offsets,
 * and reservePrefix moves the data start forward. addPrefix fills the room backwards from the
 * data, and commitPrefix, consume and normalize fold the written prefix into the data.
 */
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

#include <cstring>

#include "runtime/Shared/Debugging/QvContract.h"

namespace sockets::jscheduler {

QvResult JAsyncBuffer::allocate(uint32 size)
{
    const int32 code = _store.resize(size);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    clear();
    return QvResult(QvError::eNoError);
}

QvResult JAsyncBuffer::reservePrefix(uint32 size)
{
    if (_length != 0) return QvResult::makeError(QvError::eBadState, u"Buffer already contains data", QV_LOCATION);
    if (_prefixWritten != 0) {
        return QvResult::makeError(QvError::eBadState, u"Buffer already contains prefix data", QV_LOCATION);
    }
    _dataStart += size;
    return QvResult(QvError::eNoError);
}

void JAsyncBuffer::setLength(uint32 length)
{
    QV_CONTRACT(static_cast<uint64>(_dataStart) + length <= _store.getSize());
    _length = length;
}

QvResult JAsyncBuffer::addPrefix(const void* bytes, uint32 length)
{
    // The room left is the data start minus the prefix already written: a data start of 8 with 3
    // bytes written leaves 5, so a 6-byte prefix is refused.
    if (_dataStart - _prefixWritten < length) {
        return QvResult::makeError(QvError::eTooLong, u"Prefix data too big", QV_LOCATION);
    }
    if (length != 0) std::memcpy(getData() - _prefixWritten - length, bytes, length);
    _prefixWritten += length;
    return QvResult(QvError::eNoError);
}

void JAsyncBuffer::commitPrefix()
{
    _dataStart -= _prefixWritten;
    _length += _prefixWritten;
    _prefixWritten = 0;
}

void JAsyncBuffer::consume(uint32 count)
{
    commitPrefix();
    QV_CONTRACT(count <= _length);
    _length -= count;
    // memmove is used because the source and destination overlap, and the data start stays where
    // it is. Example: length 10 and count 4 leave 6 bytes, copied down from offset 4.
    if (_length != 0) std::memmove(getData(), getData() + count, _length);
}

QvMemStore& JAsyncBuffer::normalize()
{
    commitPrefix();
    if (_dataStart != 0) {
        if (_length != 0) std::memmove(_store.getData(), getData(), _length);
        _dataStart = 0;
    }
    return _store;
}

void JAsyncBuffer::clear()
{
    _length = 0;
    _dataStart = 0;
    _prefixWritten = 0;
    _sourceLength = 0;
}

} // namespace sockets::jscheduler
