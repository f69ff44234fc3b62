#pragma once
// A fixed range of address space that a sandboxed engine heap takes its blocks
// from while there is room. Because the range never moves, the bytes of a heap
// kept wholly inside it can be saved once (image) and laid back in place later
// (restore): the heap is then exactly as it was when saved, pointers and all.
//
// Blocks are carved in order and never given back one by one; restore rewinds
// the arena to what the image holds.

#include <cstddef>
#include <string>

namespace platform::winhttp {

class SandboxArena
{
public:
    // Reserves bytes of address space (pages are backed only once touched);
    // the arena holds nothing when the reservation fails.
    explicit SandboxArena(std::size_t bytes);
    ~SandboxArena();
    SandboxArena(const SandboxArena&) = delete;
    SandboxArena& operator=(const SandboxArena&) = delete;

    // A block of at least bytes, aligned for any type; nullptr when full.
    void* take(std::size_t bytes);
    bool holds(const void* block) const { return block >= _base && block < _base + _size; }

    // The bytes carved so far, and laying them back (rewinding what was
    // carved after them).
    std::string image() const { return {reinterpret_cast<const char*>(_base), _used}; }
    void restore(const std::string& image);
    // Rewinds to nothing carved.
    void clear() { _used = 0; }

private:
    unsigned char* _base = nullptr;
    std::size_t _size = 0;
    std::size_t _used = 0;
};

}  // namespace platform::winhttp
