#pragma once
// A cursor reading the system's binary conventions from a window of a byte block:
// big-endian unsigned integers of 1, 2, 4 and 8 bytes, raw byte runs, and strings
// stored as a big-endian uint32 byte count followed by UTF-8 without terminator.
//
// Reading past the window answers eEnd (2014) and leaves the cursor where it was
// (except skip, which moves to the end); nothing is read then. The window ends at
// the given end, or, when that is 0, at the block's current size (a store's
// logical size). Copies share the block and take start, end and cursor.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvMemBlock;
class QvString;

class QvMemReader
{
public:
    // No block: every read of one byte or more answers eEnd.
    QvMemReader() = default;
    // Over a block that must outlive the reader. An end below the start gives an
    // empty window.
    QvMemReader(QvMemBlock& block, uint32 start = 0, uint32 end = 0);
    // Over a block the reader keeps a share of.
    QvMemReader(std::shared_ptr<QvMemBlock> block, uint32 start = 0, uint32 end = 0);

    // Fixed-size reads, converted from big-endian; with `advance` off the read is
    // a peek. eEnd when the window lacks the bytes, eNullPointer for a null value.
    int32 readByte(uint8* value, bool advance = true);
    int32 readUInt16(uint16* value, bool advance = true);
    int32 readUInt32(uint32* value, bool advance = true);
    int32 readUInt64(uint64* value, bool advance = true);
    // Copies n bytes and advances by n.
    int32 readBytes(void* destination, uint32 count);
    // A counted UTF-8 string (malformed forms become U+FFFD); advances by
    // count + 4. A failure leaves the cursor.
    int32 readString(QvString& out);
    // Advances by n; with fewer bytes left it moves to the end and answers eEnd.
    int32 skip(uint32 count);
    // Offset within the window, its end included; beyond it eEnd, cursor unchanged.
    int32 setPosition(uint32 offset);

    uint32 getPosition() const { return _cursor; }
    // Window length (0 when the block is smaller than the start) and what is left.
    uint32 getLength() const;
    uint32 getAvailable() const;
    // The byte at the cursor; null without a block.
    const uint8* getCurrentPointer() const;
    const std::shared_ptr<QvMemBlock>& getBlock() const { return _block; }
    bool usesBlock(const QvMemBlock& block) const { return _block.get() == &block; }

private:
    uint32 _absoluteEnd() const;
    bool _has(uint32 count) const;
    int32 _readBigEndian(void* value, uint32 size, bool advance);

    std::shared_ptr<QvMemBlock> _block;
    uint32 _start = 0;
    uint32 _end = 0;
    uint32 _cursor = 0;
};
