#pragma once
// A cursor writing the system's binary conventions into a byte block from a start
// offset: big-endian unsigned integers of 1, 2, 4 and 8 bytes, raw byte runs,
// counted UTF-8 strings (big-endian uint32 byte count, no terminator) and counted
// blocks.
//
// Without a limit the writer grows the block as it writes (on a QvMemStore the
// logical size follows the end of the written data and the capacity grows in
// steps of 1024). With a limit the block is grown to the limit at once and
// nothing is ever written beyond it: such a write answers eEnd and writes nothing.
// Without a block every write answers eNotInitialized. Copies share the block.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvMemBlock;
class QvMemReader;
class QvString;

class QvMemWriter
{
public:
    QvMemWriter() = default;
    // Over a block that must outlive the writer.
    QvMemWriter(QvMemBlock& block, uint32 start = 0, uint32 limit = 0);
    // Over a block the writer keeps a share of.
    QvMemWriter(std::shared_ptr<QvMemBlock> block, uint32 start = 0, uint32 limit = 0);
    // Starts over on another block with the cursor at 0; answers the growth's code.
    int32 attach(std::shared_ptr<QvMemBlock> block, uint32 start = 0, uint32 limit = 0);

    // Fixed-size writes in big-endian order; with `advance` off the cursor stays.
    int32 writeByte(uint8 value, bool advance = true);
    int32 writeUInt16(uint16 value, bool advance = true);
    int32 writeUInt32(uint32 value, bool advance = true);
    int32 writeUInt64(uint64 value, bool advance = true);
    int32 writeBytes(const void* bytes, uint32 count);
    // The text's UTF-8 byte count, then the bytes (unpaired surrogates become
    // EF BF BD). Room for both is made first.
    int32 writeString(const QvString& text);
    // The block's size, then its bytes; the writer's own block is eBadParameter.
    int32 writeBlock(const QvMemBlock& block);
    // Moves n bytes from the reader's cursor to this one; a reader over the
    // writer's own block is eBadParameter, a reader lacking n bytes eEnd. On any
    // failure neither cursor moves.
    int32 copyFrom(QvMemReader& reader, uint32 count);
    // Room for n more bytes at the cursor (see the class comment).
    int32 reserve(uint32 count);
    // The same for a caller that writes all n bytes next: growth from the
    // cursor does not zero them first.
    int32 reserveForOverwrite(uint32 count);
    // Beyond the current length the block grows first (zero bytes on a store);
    // beyond a limit eEnd.
    int32 setPosition(uint32 offset);
    // For bytes written through getCurrentPointer(): moving past the length is a
    // contract violation. Mode 1 also cuts the block to end at the new cursor.
    int32 advance(uint32 count, int32 mode = 0);

    uint32 getPosition() const { return _cursor; }
    uint32 getLength() const;
    uint32 getAvailable() const;
    // The byte at the cursor; null without a block.
    uint8* getCurrentPointer() const;
    const std::shared_ptr<QvMemBlock>& getBlock() const { return _block; }
    bool usesBlock(const QvMemBlock& block) const { return _block.get() == &block; }

private:
    uint32 _absoluteEnd() const;
    // overwrite: the caller writes every byte up to end at once, so growth
    // need not zero them first.
    int32 _reserve(uint32 count, bool overwrite);
    int32 _growTo(uint64 end, bool overwrite = false);
    int32 _writeBigEndian(uint64 value, uint32 size, bool advance);

    std::shared_ptr<QvMemBlock> _block;
    uint32 _start = 0;
    uint32 _limit = 0;
    uint32 _cursor = 0;
};
