#include "platform/process/ProcessErrors.h"

#include <cerrno>

namespace platform::process {

std::uint32_t win32ErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOMEM:
    case EAGAIN:  // fork: no room for another process
        return kErrorNotEnoughMemory;
    case ETXTBSY:
        return kErrorSharingViolation;
    case ENOSYS:
        return kErrorNotSupported;
    case ESRCH:
    case EINVAL:
    case E2BIG:
        return kErrorInvalidParameter;
    case ENOEXEC:
    case ELIBBAD:
        return kErrorBadExeFormat;
    case ENAMETOOLONG:
        return kErrorFilenameExceedsRange;
    case ELOOP:
        return kErrorCantResolveFilename;
    default:
        return kErrorGenFailure;
    }
}

}  // namespace platform::process
