#pragma once
// A growable byte block: a logical size inside a capacity that grows in steps of
// 1024 bytes, so that writers appending piece by piece reallocate rarely. The
// bytes between the logical size and the capacity are always zero, so bytes a
// shrink hides come back as zeros when the size grows again.
//
// getSize() and resize() work on the logical size; the block's own buffer size
// is the capacity.

#include "runtime/Shared/Memory/QvMemBlock.h"

class QvMemStore : public QvMemBlock
{
public:
    // An empty store with the given capacity; a failure to get it is logged at
    // level 3 and leaves the capacity 0.
    explicit QvMemStore(uint32 capacity = 0, QvAllocator* allocator = nullptr);
    // The other's bytes (its logical size, which is also the copy's capacity)
    // and secure flag; the copy uses the given allocator.
    QvMemStore(const QvMemStore& other, QvAllocator* allocator = nullptr);
    QvMemStore& operator=(const QvMemStore& other);

    uint32 getSize() const override;
    // Above the capacity the capacity is reserved first (its failure is answered);
    // shrinking zeroes the bytes it hides.
    int32 resize(uint32 newSize) override;
    // Grows the logical size as resize does, without zeroing the bytes up to
    // newSize (the caller writes them); the capacity follows the same rule.
    int32 growForOverwrite(uint32 newSize) override;

    virtual uint32 getCapacity() const;
    // The buffer becomes exactly n bytes; a larger logical size is cut to n.
    virtual int32 setCapacity(uint32 capacity);
    // Nothing when n fits; else the capacity becomes the next multiple of 1024
    // strictly above n (1024 gives 2048), or 1 for n of 1. eNoMemory when that
    // size passes the 32-bit range.
    virtual int32 reserve(uint32 size);

private:
    uint32 _logicalSize = 0;
};
