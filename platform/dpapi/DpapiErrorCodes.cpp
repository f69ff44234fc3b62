#include "platform/dpapi/DpapiErrorCodes.h"

#include <cerrno>

namespace platform::dpapi {

std::uint32_t win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:  // a symbolic link where a key file belongs is refused
        return kErrorAccessDenied;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    default:
        return kErrorGenFailure;
    }
}

}  // namespace platform::dpapi
