#pragma once
// An allocator for tests: heap memory that remembers the bytes of every block at the
// moment it is freed (to check that secrets were wiped) and can be told to fail.

#include <cstddef>
#include <map>
#include <vector>

#include "runtime/Shared/Memory/QvAllocator.h"

namespace qvtest {

class RecordingAllocator : public QvAllocator
{
public:
    RecordingAllocator() = default;
    ~RecordingAllocator() override;
    RecordingAllocator(const RecordingAllocator&) = delete;
    RecordingAllocator& operator=(const RecordingAllocator&) = delete;

    void* allocate(std::size_t size) override;
    void free(void* pointer) override;
    void reset() override {}

    // The next allocations answer null (true) or succeed again (false).
    void setFailing(bool failing) { _failing = failing; }
    // The contents of the freed blocks, oldest first.
    const std::vector<std::vector<unsigned char>>& freedBlocks() const { return _freed; }
    std::size_t allocationCount() const { return _allocationCount; }
    std::size_t liveCount() const { return _live.size(); }

private:
    std::map<void*, std::size_t> _live;
    std::vector<std::vector<unsigned char>> _freed;
    std::size_t _allocationCount = 0;
    bool _failing = false;
};

// True when every byte of the block is zero.
bool isAllZero(const std::vector<unsigned char>& bytes);

} // namespace qvtest
