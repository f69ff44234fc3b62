/*
 * Reserves one fixed anonymous mapping and hands out blocks from it in order by bumping a used
 * count; image and restore copy the carved prefix out and lay it back in place.
 */
#include "platform/winhttp/SandboxArena.h"

#include <sys/mman.h>

#include <cstring>

namespace platform::winhttp {

namespace {

constexpr std::size_t kGranule = alignof(std::max_align_t);

}  // namespace

SandboxArena::SandboxArena(std::size_t bytes)
{
    void* range = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;
    _base = static_cast<unsigned char*>(range);
    _size = bytes;
}

SandboxArena::~SandboxArena()
{
    if (_base != nullptr) ::munmap(_base, _size);
}

void* SandboxArena::take(std::size_t bytes)
{
    // The request is rounded up to the alignment granule, so 20 bytes becomes 32 with a 16-byte
    // granule; a request so large that rounding wraps fails, as does one beyond the room left.
    const std::size_t rounded = (bytes + kGranule - 1) / kGranule * kGranule;
    if (rounded < bytes || rounded > _size - _used) return nullptr;
    void* block = _base + _used;
    _used += rounded;
    return block;
}

void SandboxArena::restore(const std::string& image)
{
    std::memcpy(_base, image.data(), image.size());
    // Only the image's length counts as carved; anything past it is free again.
    _used = image.size();
}

}  // namespace platform::winhttp
