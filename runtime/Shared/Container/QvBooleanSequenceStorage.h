#pragma once
// Sequence storage for booleans: bits packed into 32-bit words, in the allocator of
// the tree that holds it. Growth that cannot get memory answers false and leaves the
// sequence as it was.

#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvStdAllocator.h"

class QvAllocator;

class QvBooleanSequenceStorage
{
public:
    explicit QvBooleanSequenceStorage(QvAllocator* allocator) noexcept : _words(QvStdAllocator<uint32>(allocator)) {}
    QvBooleanSequenceStorage(const QvBooleanSequenceStorage&) = delete;
    QvBooleanSequenceStorage& operator=(const QvBooleanSequenceStorage&) = delete;

    uint32 size() const { return _count; }
    bool get(uint32 index) const { return (_words[index / kBitsPerWord] >> (index % kBitsPerWord)) & 1U; }
    void set(uint32 index, bool value);
    bool append(bool value) noexcept;
    void clear() noexcept;
    QvAllocator* getAllocator() const { return _words.get_allocator().getAllocator(); }
    int32 copyFrom(const QvBooleanSequenceStorage& other) noexcept;

private:
    static constexpr uint32 kBitsPerWord = 32;
    std::vector<uint32, QvStdAllocator<uint32>> _words;
    uint32 _count = 0;
};
