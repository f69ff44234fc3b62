#pragma once
// A queue of byte blocks with a byte limit, the input or output buffer of a
// device. Blocks are handed on whole, without copying. The limit is checked
// before an append: a buffer below it takes the whole offered block, so the
// total may pass the limit by less than one append. A read offset marks how
// much of the first block was already used.

#include <deque>
#include <memory>
#include <vector>

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace comm::io::device {

class DeviceBuffer
{
public:
    using Block = std::shared_ptr<QvMemStore>;
    // What is handed in and out whole: a vector, which costs one allocation where a
    // deque costs two, and none while empty.
    using Blocks = std::vector<Block>;

    explicit DeviceBuffer(uint32 limit) : _limit(limit) {}

    // Bytes queued, the used part of the first block included.
    uint32 size() const { return _total; }
    // Bytes not yet used.
    uint32 pending() const { return _total - _offset; }
    uint32 blockCount() const { return static_cast<uint32>(_blocks.size()); }
    uint32 limit() const { return _limit; }
    bool isEmpty() const { return _total == 0; }
    bool isFull() const { return _limit <= _total; }

    // Appends every block, empty pointers skipped: 2014 when full before
    // appending or when the total would pass 32 bits; else 2000.
    int32 appendAll(const Blocks& blocks);
    // 2002 for none, 2014 when full (or past 32 bits); else 2000.
    int32 append(Block block);
    // A reader over the first block from the offset; an empty reader when empty.
    QvMemReader frontReader() const;
    // Moves every block out (a used part of the first one is cut off): 2000,
    // or 2008 when empty.
    int32 takeAll(Blocks& out);
    // The first block, whole; the offset starts again at 0. 2008 when empty.
    int32 pop(Block& out);
    // Uses n bytes from the offset on, dropping each block they use up and
    // leaving the offset inside the block where they end; stops when the buffer
    // runs empty. 0 does nothing; 2008 on an empty buffer; else 2000.
    int32 consume(uint32 count);
    void clear();

private:
    bool _wouldOverflow(uint64 bytes) const { return uint64{_total} + bytes > 0xFFFFFFFFull; }

    std::deque<Block> _blocks;
    uint32 _total = 0;
    uint32 _offset = 0;
    uint32 _limit;
};

// A new block holding a copy of the bytes: 2000, or 2004.
int32 copyBlock(const uint8* bytes, uint32 count, DeviceBuffer::Block& out);

} // namespace comm::io::device
