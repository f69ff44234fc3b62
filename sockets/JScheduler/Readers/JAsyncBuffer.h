#pragma once
// One piece of a body on its way out: a store with the data somewhere inside it
// and free room in front of the data. A later step writes prefixes into that room
// (addPrefix, the last one first) and joins them to the data (commitPrefix), so
// a chunk header goes out with its chunk without copying the chunk again.
//
// Layout of the store: [free room | prefix written | data | rest]; the data
// starts at getDataStart() and is getLength() bytes long.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace sockets::jscheduler {

class JAsyncBuffer
{
public:
    JAsyncBuffer() = default;
    JAsyncBuffer(const JAsyncBuffer&) = delete;
    JAsyncBuffer& operator=(const JAsyncBuffer&) = delete;

    // The store becomes `size` bytes; length, data start and prefix written 0.
    // A failure (eNoMemory) leaves them as they were.
    QvResult allocate(uint32 size);
    // Moves the data start forward by `size` bytes of room for prefixes.
    // eBadState (2035) once the buffer holds data or prefix bytes.
    QvResult reservePrefix(uint32 size);
    // The first data byte.
    uint8* getData() { return _store.getData() + _dataStart; }
    const uint8* getData() const { return _store.getData() + _dataStart; }
    // The data must lie inside the store (a contract check).
    void setLength(uint32 length);
    uint32 getLength() const { return _length; }
    uint32 getDataStart() const { return _dataStart; }
    uint32 getPrefixWritten() const { return _prefixWritten; }
    // The body bytes its reader put into the buffer: what an unread gives back,
    // whatever prefixes, consume and normalize have done to the data since.
    void setSourceLength(uint32 length) { _sourceLength = length; }
    uint32 getSourceLength() const { return _sourceLength; }

    // Copies the bytes to end where the earlier prefix (or the data) begins.
    // eTooLong (2033) "Prefix data too big" when the room left is smaller.
    QvResult addPrefix(const void* bytes, uint32 length);
    // The prefixes written become the front of the data.
    void commitPrefix();
    // Commits the prefix, then drops the first `count` data bytes (at most the
    // length: a contract check) and moves the rest to the data start.
    void consume(uint32 count);
    // Moves prefix and data to the start of the store (prefix committed) and
    // answers the store.
    QvMemStore& normalize();
    // Length, data start, prefix written and source length become 0; the store
    // keeps its bytes.
    void clear();

    QvMemStore& getStore() { return _store; }
    const QvMemStore& getStore() const { return _store; }

private:
    QvMemStore _store;
    uint32 _length = 0;
    uint32 _dataStart = 0;
    uint32 _prefixWritten = 0;
    uint32 _sourceLength = 0;
};

} // namespace sockets::jscheduler
