/*
 * Views the index-th buffer of one type in the caller's memory, without copying it.
 */
#include "platform/sspi/InputBuffers.h"

namespace platform::sspi {

std::span<const std::uint8_t> bufferOfType(const SecBufferDesc* buffers, std::uint32_t type, std::uint32_t index)
{
    if (buffers == nullptr || buffers->pBuffers == nullptr) return {};
    for (std::uint32_t i = 0; i < buffers->cBuffers; ++i) {
        const SecBuffer& buffer = buffers->pBuffers[i];
        if (buffer.BufferType != type) continue;
        // index counts down over matching buffers only, so index 1 skips the first match of that
        // type.
        if (index-- > 0) continue;
        if (buffer.pvBuffer == nullptr) return {};
        return {static_cast<const std::uint8_t*>(buffer.pvBuffer), buffer.cbBuffer};
    }
    return {};
}

}  // namespace platform::sspi
