#pragma once
// The runtime's byte buffer. The buffer always has exactly getSize() bytes, so
// every resize to 2 bytes or more reallocates and copies: growth in small steps
// is what QvMemStore is for. Without an allocator an empty or 1-byte block uses
// an inline byte and allocates nothing; with one, the buffer is absent (null)
// until the first resize. A secure block zeroes its buffer before giving it back.
//
// resize and find answer a bare code or offset; write, setData and the text
// conversions answer a QvResult whose failures carry the source location.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvAllocator;
class QvString;

class QvMemBlock
{
public:
    QvMemBlock() = default;
    // Buffers come from the allocator (null: the process heap).
    explicit QvMemBlock(QvAllocator* allocator);
    // Bytes and secure flag of the other block; the copy uses the given allocator.
    QvMemBlock(const QvMemBlock& other, QvAllocator* allocator = nullptr);
    // A copy of the bytes; a failure to get the memory is logged at level 2 and
    // leaves the block empty.
    QvMemBlock(const void* bytes, uint32 size, QvAllocator* allocator = nullptr);
    // The other's bytes and secure flag (setData); a failure is logged at level 3.
    QvMemBlock& operator=(const QvMemBlock& other);
    virtual ~QvMemBlock();

    virtual uint32 getSize() const;
    // Exactly newSize bytes: the first bytes are kept, new bytes are zero.
    // eNoMemory (after an assertion line) leaves the block unchanged.
    virtual int32 resize(uint32 newSize);
    // As resize, for a caller that writes every byte from the present size up
    // to newSize at once: those bytes are not zeroed first.
    virtual int32 growForOverwrite(uint32 newSize);
    // The first offset at or after start where the run lies whole inside the
    // block; -1 for null bytes, an empty run, a run longer than the block or a
    // start not below the size.
    virtual int32 find(const void* bytes, uint32 length, uint32 start) const;
    // The same with the other block's bytes; length -1 is its whole size, a
    // length beyond its size finds nothing.
    virtual int32 find(const QvMemBlock& other, int32 length, uint32 start) const;

    // Copies the bytes to the offset, growing the block when they pass its end.
    QvResult write(const void* bytes, uint32 length, uint32 offset);
    // The block becomes exactly these bytes.
    QvResult setData(const void* bytes, uint32 length);

    bool equals(const QvMemBlock& other) const;
    // Shorter blocks sort first; equal sizes compare as unsigned bytes.
    bool lessThan(const QvMemBlock& other) const;

    // Two upper-case hex digits per byte; the text takes the secure flag.
    // eVerifyFailed when the text's buffer cannot be had.
    QvResult toHex(QvString& out) const;
    // Either case; an odd length or a non-hex character is eBadParameter and
    // leaves the bytes. The block takes the text's secure flag.
    QvResult fromHex(const QvString& text);
    // Standard Base64 without line breaks; the secure flag passes along.
    QvResult toBase64(QvString& out) const;
    QvResult fromBase64(const QvString& text);

    // The buffer (null only with an allocator before the first allocation).
    uint8* getData() { return _data; }
    const uint8* getData() const { return _data; }
    QvAllocator* getAllocator() const { return _allocator; }
    bool isSecure() const { return _secure; }
    void setSecure(bool secure) { _secure = secure; }

protected:
    // The buffer becomes exactly newSize bytes, keeping the first ones; of the
    // bytes it gains, those from zeroFrom on are zeroed and the ones before are
    // left for the caller to write. eNoMemory leaves the block unchanged.
    int32 _reallocate(uint32 newSize, uint32 zeroFrom);
    // A buffer of `size` bytes from the allocator or the heap; eNoMemory when none.
    virtual int32 _allocate(uint32 size, uint8** out);
    // Zeroes a secure buffer and gives it back, unless it is the inline byte.
    virtual int32 _freeBuffer();

private:
    bool _usesInlineByte(uint32 size) const { return _allocator == nullptr && size <= 1; }

    QvAllocator* _allocator = nullptr;
    uint8* _data = &_inlineByte;
    uint32 _size = 0;
    uint8 _inlineByte = 0;
    bool _secure = false;
};
