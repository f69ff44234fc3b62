#pragma once
// Reading the caller's input buffers (SecBufferDesc) by type.

#include <cstdint>
#include <span>

#include "platform/sspi/SspiTypes.h"

namespace platform::sspi {

// The bytes of the index-th buffer (from 0) of that type; empty when there is
// no such buffer (or no description, or a buffer without memory).
std::span<const std::uint8_t> bufferOfType(const SecBufferDesc* buffers, std::uint32_t type, std::uint32_t index = 0);

inline std::span<const std::uint8_t> firstBufferOfType(const SecBufferDesc* buffers, std::uint32_t type)
{
    return bufferOfType(buffers, type, 0);
}

}  // namespace platform::sspi
