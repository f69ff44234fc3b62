/*
 * Stores booleans as bits: value i lives in word i / 32 at bit i % 32, so index 37 is bit 5 of
 * word 1. A zeroed word is added whenever the count reaches a multiple of 32, and copying builds
 * the new words beside the old ones before swapping them in.
 */
#include "runtime/Shared/Container/QvBooleanSequenceStorage.h"

#include <new>

#include "runtime/Shared/Code/QvResultCodes.h"

void QvBooleanSequenceStorage::set(uint32 index, bool value)
{
    const uint32 mask = 1U << (index % kBitsPerWord);
    uint32& word = _words[index / kBitsPerWord];
    word = value ? (word | mask) : (word & ~mask);
}

bool QvBooleanSequenceStorage::append(bool value) noexcept
{
    // A new word is needed only when every existing bit is in use: appending at count 32 adds word
    // 1. A refused push leaves the count and words as they were.
    if (_count % kBitsPerWord == 0) {
        try {
            _words.push_back(0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    ++_count;
    set(_count - 1, value);
    return true;
}

void QvBooleanSequenceStorage::clear() noexcept
{
    _words.clear();
    _count = 0;
}

int32 QvBooleanSequenceStorage::copyFrom(const QvBooleanSequenceStorage& other) noexcept
{
    try {
        // The copy is made in this storage's allocator, not the other's. A throw leaves the old
        // words and count untouched.
        std::vector<uint32, QvStdAllocator<uint32>> copy(other._words.begin(), other._words.end(),
                                                         _words.get_allocator());
        _words.swap(copy);
        _count = other._count;
        return QvError::eNoError;
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
}
