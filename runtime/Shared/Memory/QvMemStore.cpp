/*
 * Keeps a logical size inside the base block's buffer, whose length serves as the capacity.
 * getSize answers _logicalSize, while QvMemBlock::getSize is the capacity. resize and
 * growForOverwrite grow the capacity in 1024-byte steps, through reserve or _reallocate, and
 * otherwise only move _logicalSize. Shrinking zeroes the bytes it hides, so the spare capacity
 * stays zero.
 */
#include "runtime/Shared/Memory/QvMemStore.h"

#include <cstring>

namespace {

// The capacity that reserve gives for a size above the present one.
uint64 capacityFor(uint32 size)
{
    // Rounded up strictly past a multiple of 1024: 1500 and 1024 both give 2048, while 0 and 1
    // give 1. Computed in 64 bits so that a size near the 32-bit limit can be refused.
    return size <= 1 ? 1 : (static_cast<uint64>(size) / 1024 + 1) * 1024;
}

} // namespace

QvMemStore::QvMemStore(uint32 capacity, QvAllocator* allocator) : QvMemBlock(allocator)
{
    const int32 code = setCapacity(capacity);
    if (qvFailed(code)) QvResult::logResult(3, QvResult(code), QV_LOCATION);
}

QvMemStore::QvMemStore(const QvMemStore& other, QvAllocator* allocator)
    : QvMemBlock(other, allocator), _logicalSize(QvMemBlock::getSize())
{
}

QvMemStore& QvMemStore::operator=(const QvMemStore& other)
{
    // The base assignment calls setData, which dispatches to this store's growForOverwrite and so
    // sets _logicalSize; the capacity may stay larger.
    QvMemBlock::operator=(other);
    return *this;
}

uint32 QvMemStore::getSize() const
{
    return _logicalSize;
}

int32 QvMemStore::resize(uint32 newSize)
{
    if (newSize == _logicalSize) return QvError::eNoError;
    if (newSize > getCapacity()) {
        const int32 code = reserve(newSize);
        if (qvFailed(code)) return code;
    } else if (newSize < _logicalSize) {
        // Zeroes the bytes that drop out: shrinking 100 to 40 clears bytes 40 to 99.
        std::memset(getData() + newSize, 0, _logicalSize - newSize);
    }
    _logicalSize = newSize;
    return QvError::eNoError;
}

int32 QvMemStore::growForOverwrite(uint32 newSize)
{
    // Shrinks go through resize, which zeroes the bytes they hide.
    if (newSize <= _logicalSize) return resize(newSize);
    if (newSize > getCapacity()) {
        const uint64 capacity = capacityFor(newSize);
        if (capacity > UINT32_MAX) return QvError::eNoMemory;
        // The bytes past newSize stay zero, as past every logical size.
        const int32 code = _reallocate(static_cast<uint32>(capacity), newSize);
        if (qvFailed(code)) return code;
    }
    _logicalSize = newSize;
    return QvError::eNoError;
}

uint32 QvMemStore::getCapacity() const
{
    return QvMemBlock::getSize();
}

int32 QvMemStore::setCapacity(uint32 capacity)
{
    const int32 code = QvMemBlock::resize(capacity);
    // A capacity cut below the logical size cuts the size with it.
    if (qvSucceeded(code) && _logicalSize > capacity) _logicalSize = capacity;
    return code;
}

int32 QvMemStore::reserve(uint32 size)
{
    if (size <= getCapacity()) return QvError::eNoError;
    const uint64 capacity = capacityFor(size);
    if (capacity > UINT32_MAX) return QvError::eNoMemory;
    return setCapacity(static_cast<uint32>(capacity));
}
