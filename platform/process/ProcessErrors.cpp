/*
 * Maps an errno from a Linux process call to the Win32 error the matching Windows process call
 * would leave, with three process cases checked before the shared translation.
 */
#include "platform/process/ProcessErrors.h"

#include <cerrno>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::process {

std::uint32_t processErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return kErrorFileNotFound;
    case EAGAIN:
        return kErrorNotEnoughMemory;
    case ESRCH:
        return kErrorInvalidParameter;
    default:
        return win32::win32ErrorFromErrno(error);
    }
}

}  // namespace platform::process
