#include "platform/win32/Win32ErrorFromErrno.h"

#include <cerrno>

namespace platform::win32 {

Win32Error win32ErrorFromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
    case ENOTDIR:
        return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    // Windows refuses data access to a folder, and deleting one as a file, with
    // "access denied".
    case EISDIR:
        return kErrorAccessDenied;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EXDEV:
        return kErrorNotSameDevice;
    case ETXTBSY:
        return kErrorSharingViolation;
    case ENOSYS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
        return kErrorNotSupported;
    case EEXIST:
        return kErrorAlreadyExists;
    case EINVAL:
    case E2BIG:
        return kErrorInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    case ENOTEMPTY:
        return kErrorDirNotEmpty;
    case EBUSY:
        return kErrorBusy;
    case ENAMETOOLONG:
        return kErrorFilenameExcedRange;
    case EFBIG:
        return kErrorFileTooLarge;
    case EFAULT:
        return kErrorNoAccess;
    case EIO:
        return kErrorIoDevice;
    // Only exec answers these: the file is no program the system can start.
    case ENOEXEC:
    case ELIBBAD:
        return kErrorBadExeFormat;
    // Windows' answer when reparse points nest too deep.
    case ELOOP:
        return kErrorCantResolveFilename;
    default:
        return kErrorGenFailure;
    }
}

}  // namespace platform::win32
