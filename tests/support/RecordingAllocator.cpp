/*
 * Hands out malloc blocks tracked by address and size in _live. Each block's bytes are copied into
 * _freed just before the block is released, so tests can check wiping, and setFailing makes
 * allocation answer null.
 */
#include "tests/support/RecordingAllocator.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace qvtest {

RecordingAllocator::~RecordingAllocator()
{
    // Blocks that the code under test never freed are released here without being copied into
    // _freed.
    for (const auto& [pointer, size] : _live) std::free(pointer);
}

void* RecordingAllocator::allocate(std::size_t size)
{
    if (_failing) return nullptr;
    // A zero-size request still gets a one-byte block, so it has an address to key _live. Its
    // recorded size stays 0, so its freed copy is empty.
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer != nullptr) {
        _live[pointer] = size;
        ++_allocationCount;
    }
    return pointer;
}

void RecordingAllocator::free(void* pointer)
{
    if (pointer == nullptr) return;
    const auto found = _live.find(pointer);
    if (found == _live.end()) {
        // An unknown or already freed pointer fails the test and is not passed to std::free.
        ADD_FAILURE() << "free of a block that this allocator did not hand out";
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(pointer);
    _freed.emplace_back(bytes, bytes + found->second);
    _live.erase(found);
    std::free(pointer);
}

bool isAllZero(const std::vector<unsigned char>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](unsigned char byte) { return byte == 0; });
}

} // namespace qvtest
