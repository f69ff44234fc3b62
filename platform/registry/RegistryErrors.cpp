#include "platform/registry/RegistryErrors.h"

#include <cerrno>

namespace platform::registry {

Win32Error win32ErrorFromErrno(int errorNumber) noexcept
{
    switch (errorNumber) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
    case ENOTDIR:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    case ENOMEM:
        return kErrorOutOfMemory;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case ENAMETOOLONG:
        return kErrorFilenameTooLong;
    default:
        return kErrorRegistryIoFailed;
    }
}

}  // namespace platform::registry
