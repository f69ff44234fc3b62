#include "platform/shell/ShellErrors.h"

#include <cerrno>

namespace platform::shell {

std::uint32_t win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
    case ELOOP:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    case ENAMETOOLONG:
        return kErrorFilenameExceedsRange;
    default:
        return kErrorGenFailure;
    }
}

}  // namespace platform::shell
