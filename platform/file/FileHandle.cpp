/*
 * Wraps one POSIX descriptor as a Win32-style file handle. create turns the access bits, creation
 * disposition and flag bits into open flags, opens the path, and checks what was opened before
 * handing it over. The other calls act on the stored descriptor and turn errno into Win32 codes.
 * Read and write rights are recorded at open beside the descriptor, and read, write, setEndOfFile
 * and flush check them before any system call. Moves transfer all three fields and leave the
 * source invalid. Destruction and move assignment close quietly, while close reports errors.
 */
#include "platform/file/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/file/FileConstants.h"
#include "platform/file/PathErrors.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::file {

namespace {

// O_CREAT, O_EXCL and O_TRUNC for a disposition, or -1 for an unknown one.
int creationFlagsOf(std::uint32_t creation)
{
    // kOpenExisting maps to 0, which accessFlagsOf reads as "nothing is created or truncated".
    switch (creation) {
    case kCreateNew:
        return O_CREAT | O_EXCL;
    case kCreateAlways:
        return O_CREAT | O_TRUNC;
    case kOpenExisting:
        return 0;
    case kOpenAlways:
        return O_CREAT;
    case kTruncateExisting:
        return O_TRUNC;
    default:
        return -1;
    }
}

// creationFlags only decides between O_PATH and O_RDONLY when neither right is asked for.
int accessFlagsOf(bool canRead, bool canWrite, int creationFlags)
{
    if (canRead && canWrite) {
        return O_RDWR;
    }
    if (canWrite) {
        return O_WRONLY;
    }
    if (canRead) {
        return O_RDONLY;
    }
    // No data access: a path descriptor reaches files the caller may not read,
    // but cannot create or truncate them.
    return creationFlags == 0 ? O_PATH : O_RDONLY;
}

}  // namespace

FileHandle::~FileHandle()
{
    _closeQuietly();
}

// Each field is taken with exchange, so the moved-from handle keeps -1 and no rights, and its
// destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : _descriptor(std::exchange(other._descriptor, -1)),
      _canRead(std::exchange(other._canRead, false)),
      _canWrite(std::exchange(other._canWrite, false))
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    // The self-check keeps a self-move from closing the descriptor it would then keep.
    if (this != &other) {
        _closeQuietly();
        _descriptor = std::exchange(other._descriptor, -1);
        _canRead = std::exchange(other._canRead, false);
        _canWrite = std::exchange(other._canWrite, false);
    }
    return *this;
}

win32::Win32Error FileHandle::create(const std::string& path, std::uint32_t access, std::uint32_t /*share*/,
                                     std::uint32_t creation, std::uint32_t flagsAndAttributes,
                                     FileHandle& handle)
{
    // The disposition is checked before the path, so a bad disposition with an empty path gives
    // 87, not 3.
    const int creationFlags = creationFlagsOf(creation);
    if (creationFlags < 0) {
        return win32::kErrorInvalidParameter;
    }
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    const bool canRead = (access & kGenericRead) != 0;
    const bool canWrite = (access & kGenericWrite) != 0;
    // O_CLOEXEC keeps child programs from inheriting the descriptor; O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    int flags = accessFlagsOf(canRead, canWrite, creationFlags) | creationFlags | O_CLOEXEC | O_NOCTTY;
    // O_DSYNC, O_NONBLOCK and the fadvise hint are all skipped for an O_PATH descriptor, which
    // does no data transfer.
    if ((flagsAndAttributes & kFileFlagWriteThrough) != 0 && (flags & O_PATH) == 0) {
        flags |= O_DSYNC;
    }
    if ((flagsAndAttributes & kFileFlagOpenReparsePoint) != 0) {
        flags |= O_NOFOLLOW;
    }
    const bool regularFileOnly = (flagsAndAttributes & kFileFlagRegularFileOnly) != 0;
    if (regularFileOnly && (flags & O_PATH) == 0) {
        flags |= O_NONBLOCK;  // cleared again below once the file is known to be regular
    }
    // The mode applies only when the file is created, and the umask narrows it further; a
    // read-only attribute asks for 0444, anything else for 0666.
    const mode_t mode = (flagsAndAttributes & kFileAttributeReadOnly) != 0 ? 0444 : 0666;

    int descriptor = -1;
    // open is retried for as long as a signal interrupts it.
    do {
        descriptor = ::open(path.c_str(), flags, mode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        const int error = errno;
        // EEXIST becomes ERROR_FILE_EXISTS only under kCreateNew. Other failures go through the
        // path-aware mapping, which tells a missing file (2) from a missing folder (3).
        if (error == EEXIST && (creationFlags & O_EXCL) != 0) {
            return win32::kErrorFileExists;
        }
        return win32ErrorForPath(error, path);
    }

    // From here the descriptor belongs to `opened`, so each early return below closes it through
    // the destructor and leaves `handle` unchanged.
    FileHandle opened;
    opened._descriptor = descriptor;
    opened._canRead = canRead;
    opened._canWrite = canWrite;

    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return win32::win32ErrorFromErrno(errno);
    }
    // Without data access (O_PATH), O_NOFOLLOW opens the link itself: refused too.
    if (S_ISLNK(status.st_mode)) {
        return win32::kErrorCantResolveFilename;
    }
    if (S_ISDIR(status.st_mode) && (flagsAndAttributes & kFileFlagBackupSemantics) == 0) {
        return win32::kErrorAccessDenied;
    }
    if (regularFileOnly && !S_ISREG(status.st_mode)) {
        return win32::kErrorAccessDenied;
    }
    // Once the file is known to be regular, blocking mode is restored so later reads and writes
    // wait normally; O_NONBLOCK was only there so that opening a FIFO could not hang.
    if ((flags & O_NONBLOCK) != 0) {
        const int statusFlags = ::fcntl(descriptor, F_GETFL);
        if (statusFlags < 0 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
            return win32::win32ErrorFromErrno(errno);
        }
    }
    if ((flagsAndAttributes & kFileFlagSequentialScan) != 0 && (flags & O_PATH) == 0) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);  // advice only
    }
    // Move assignment closes whatever `handle` held before.
    handle = std::move(opened);
    return win32::kErrorSuccess;
}

win32::Win32Error FileHandle::read(void* buffer, std::uint32_t count, std::uint32_t& bytesRead)
{
    bytesRead = 0;
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    if (!_canRead) {
        return win32::kErrorAccessDenied;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    // read is repeated because one call may return fewer bytes than asked, and 0 marks the end of
    // the file. Asking 100 bytes of a 30-byte file gives success with bytesRead 30.
    while (bytesRead < count) {
        const ssize_t got = ::read(_descriptor, bytes + bytesRead, count - bytesRead);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return win32::win32ErrorFromErrno(errno);
        }
        if (got == 0) {
            break;
        }
        bytesRead += static_cast<std::uint32_t>(got);
    }
    return win32::kErrorSuccess;
}

win32::Win32Error FileHandle::write(const void* data, std::uint32_t count, std::uint32_t& bytesWritten)
{
    bytesWritten = 0;
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    if (!_canWrite) {
        return win32::kErrorAccessDenied;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Each partial write moves the offset forward. On a failure, bytesWritten still holds what was
    // written before it.
    while (bytesWritten < count) {
        const ssize_t written = ::write(_descriptor, bytes + bytesWritten, count - bytesWritten);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return win32::win32ErrorFromErrno(errno);
        }
        bytesWritten += static_cast<std::uint32_t>(written);
    }
    return win32::kErrorSuccess;
}

win32::Win32Error FileHandle::setPointer(std::int64_t distance, std::uint32_t origin, std::int64_t* newPosition)
{
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    int whence = SEEK_SET;
    switch (origin) {
    case kFileBegin:
        whence = SEEK_SET;
        break;
    case kFileCurrent:
        whence = SEEK_CUR;
        break;
    case kFileEnd:
        whence = SEEK_END;
        break;
    default:
        return win32::kErrorInvalidParameter;
    }
    // A negative distance from the start is refused before lseek: (-5, kFileBegin) gives 131 and
    // the pointer does not move.
    if (whence == SEEK_SET && distance < 0) {
        return win32::kErrorNegativeSeek;
    }
    const off_t position = ::lseek(_descriptor, static_cast<off_t>(distance), whence);
    if (position < 0) {
        // With a known origin, lseek refuses only a position before the start.
        return errno == EINVAL ? win32::kErrorNegativeSeek : win32::win32ErrorFromErrno(errno);
    }
    if (newPosition != nullptr) {
        *newPosition = position;
    }
    return win32::kErrorSuccess;
}

win32::Win32Error FileHandle::setEndOfFile()
{
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    if (!_canWrite) {
        return win32::kErrorAccessDenied;
    }
    // The current position is read first because ftruncate takes an explicit length; the file is
    // cut back or zero-extended to that length.
    const off_t position = ::lseek(_descriptor, 0, SEEK_CUR);
    if (position < 0) {
        return win32::win32ErrorFromErrno(errno);
    }
    int result = 0;
    do {
        result = ::ftruncate(_descriptor, position);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? win32::kErrorSuccess : win32::win32ErrorFromErrno(errno);
}

win32::Win32Error FileHandle::flush()
{
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    if (!_canWrite) {
        return win32::kErrorAccessDenied;
    }
    return ::fsync(_descriptor) == 0 ? win32::kErrorSuccess : win32::win32ErrorFromErrno(errno);
}

win32::Win32Error FileHandle::getSize(std::uint64_t& size) const
{
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    struct stat status {};
    if (::fstat(_descriptor, &status) != 0) {
        return win32::win32ErrorFromErrno(errno);
    }
    // A folder reports size 0 instead of the st_size the file system gives it.
    size = S_ISDIR(status.st_mode) ? 0 : static_cast<std::uint64_t>(status.st_size);
    return win32::kErrorSuccess;
}

win32::Win32Error FileHandle::close()
{
    if (!isValid()) {
        return win32::kErrorInvalidHandle;
    }
    // The fields are cleared before close, so the handle is invalid whatever close answers.
    const int descriptor = std::exchange(_descriptor, -1);
    _canRead = false;
    _canWrite = false;
    // Linux releases the descriptor even when close is interrupted.
    if (::close(descriptor) != 0 && errno != EINTR) {
        return win32::win32ErrorFromErrno(errno);
    }
    return win32::kErrorSuccess;
}

void FileHandle::_closeQuietly()
{
    // Errors are ignored here because the destructor and move assignment have no way to report
    // them.
    if (isValid()) {
        ::close(std::exchange(_descriptor, -1));
    }
    _canRead = false;
    _canWrite = false;
}

}  // namespace platform::file
