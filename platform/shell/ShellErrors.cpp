/*
 * Turns errno values into Win32 errors: ENOENT and ELOOP get the folder calls' own answers, every
 * other value uses the shared translation.
 */
#include "platform/shell/ShellErrors.h"

#include <cerrno>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::shell {

std::uint32_t shellErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return kErrorFileNotFound;
    case ELOOP:
        return kErrorPathNotFound;
    default:
        return win32::win32ErrorFromErrno(error);
    }
}

}  // namespace platform::shell
