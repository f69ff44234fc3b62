#include "runtime/Shared/Memory/QvPoolAllocator.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kHeader = QvPoolAllocator::kAllocationHeaderSize;

// Rounding would wrap for sizes this close to the top of the address space.
constexpr std::size_t kLargestRequest = SIZE_MAX - 2 * kHeader;

std::size_t roundUpToHeader(std::size_t size)
{
    return (size + kHeader - 1) & ~(kHeader - 1);
}

void writeHeader(unsigned char* at, const void* block)
{
    std::memcpy(at, &block, kHeader);
}

void* readHeader(const unsigned char* at)
{
    void* block = nullptr;
    std::memcpy(&block, at, kHeader);
    return block;
}

} // namespace

QvPoolAllocator::QvPoolAllocator()
{
    _initBlock(_firstBlock, nullptr);
    _current = &_firstBlock;
    _rewindCurrent();
}

QvPoolAllocator::~QvPoolAllocator()
{
    Block* block = _current;
    while (block->next != nullptr) block = block->next;
    while (block != nullptr) {
        Block* previous = block->previous;
        if (block != &_firstBlock) {
            block->~Block();
            std::free(block);
        }
        block = previous;
    }
}

void* QvPoolAllocator::allocate(std::size_t size)
{
    if (size > kLargestRequest) return nullptr;
    const std::size_t need = roundUpToHeader(size) + kHeader;

    // Large requests never go into a block, even into a fresh one that has room.
    if (need > kBlockAllocationLimit) return _allocateFromHeap(need);
    if (need <= _remaining) return _placeAtCursor(need);

    // The tail left in the current block stays idle until that block is rewound.
    if (_current->next != nullptr) {
        _makeCurrent(*_current->next);
        return _placeAtCursor(need);
    }
    if (_heapBlockCount < kMaxHeapBlocks) {
        void* memory = std::malloc(sizeof(Block));
        if (memory == nullptr) return nullptr;
        Block* block = new (memory) Block;
        _initBlock(*block, _current);
        _current->next = block;
        ++_heapBlockCount;
        _makeCurrent(*block);
        return _placeAtCursor(need);
    }
    return _allocateFromHeap(need);
}

void QvPoolAllocator::free(void* pointer)
{
    if (pointer == nullptr) return;
    unsigned char* header = static_cast<unsigned char*>(pointer) - kHeader;
    Block* block = static_cast<Block*>(readHeader(header));
    if (block == nullptr) {
        std::free(header);
        return;
    }
    // A block already emptied (a stray free after reset) must not wrap its count
    // and be recycled while another allocation still lives in it.
    if (block->liveCount == 0) return;
    if (--block->liveCount > 0) return;

    if (block == _current) {
        _rewindCurrent();
        return;
    }
    // Move the empty block right after the current one, so that it is reused
    // before any new block is taken from the heap.
    if (block->previous != nullptr) block->previous->next = block->next;
    if (block->next != nullptr) block->next->previous = block->previous;
    block->previous = _current;
    block->next = _current->next;
    if (_current->next != nullptr) _current->next->previous = block;
    _current->next = block;
}

void QvPoolAllocator::reset()
{
    Block* block = _current;
    for (;;) {
        block->liveCount = 0;
        if (block->previous == nullptr) break;
        block = block->previous;
    }
    _current = block;
    _rewindCurrent();
}

void QvPoolAllocator::_initBlock(Block& block, Block* previous)
{
    block.liveCount = 0;
    block.next = nullptr;
    block.previous = previous;
}

void* QvPoolAllocator::_placeAtCursor(std::size_t need)
{
    writeHeader(_cursor, _current);
    void* result = _cursor + kHeader;
    _cursor += need;
    _remaining -= need;
    ++_current->liveCount;
    return result;
}

void QvPoolAllocator::_makeCurrent(Block& block)
{
    _current = &block;
    _current->liveCount = 0;
    _rewindCurrent();
}

void QvPoolAllocator::_rewindCurrent()
{
    _cursor = _current->data;
    _remaining = kBlockDataSize;
}

void* QvPoolAllocator::_allocateFromHeap(std::size_t need)
{
    unsigned char* memory = static_cast<unsigned char*>(std::malloc(need));
    if (memory == nullptr) return nullptr;
    writeHeader(memory, nullptr);
    return memory + kHeader;
}
