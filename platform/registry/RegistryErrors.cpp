/*
 * Maps an errno to the registry's Win32 answers: the registry-specific cases first, then the
 * shared translation.
 */
#include "platform/registry/RegistryErrors.h"

#include <cerrno>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::registry {

Win32Error registryErrorFromErrno(int errorNumber) noexcept
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return kErrorFileNotFound;
    case ENOMEM:
        return kErrorOutOfMemory;
    case EIO:
        return kErrorRegistryIoFailed;
    default:
        break;
    }
    const Win32Error error = win32::win32ErrorFromErrno(errorNumber);
    // The shared table's generic failure is reported here as a registry I/O failure.
    return error == win32::kErrorGenFailure ? kErrorRegistryIoFailed : error;
}

}  // namespace platform::registry
