#pragma once
// Wipes the buffers of secure strings and blocks before they are released or
// reused; the writes survive optimisation.

#include <cstddef>

// Writes zero into every byte (a null buffer or a count of 0 does nothing).
void secureZero(void* buffer, std::size_t byteCount);
