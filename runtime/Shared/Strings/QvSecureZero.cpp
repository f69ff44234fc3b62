/*
 * Forwards the wipe to the platform's memory routine unchanged.
 */
#include "runtime/Shared/Strings/QvSecureZero.h"

#include "platform/memory/SecureZero.h"

void secureZero(void* buffer, std::size_t byteCount)
{
    platform::memory::secureZero(buffer, byteCount);
}
