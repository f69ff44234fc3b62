/*
 * Implements deleting a path, moving it without replacing the destination, and moving it over an
 * existing one, using unlink and rename calls and turning errno into Win32 codes. moveFile first
 * tries renameat2 with RENAME_NOREPLACE. Where the flag is unsupported it tests for the name and
 * then renames. On EXDEV it hands a regular file to a copy, sync and unlink sequence. Descriptor
 * closes on every return of the copy, and copyRegularFile removes the target after any failure, so
 * a complete file is left in only one place.
 */
#include "platform/file/FileOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file/PathErrors.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::file {

namespace {

// Closes a descriptor on every path.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : _descriptor(descriptor) {}
    ~Descriptor()
    {
        if (_descriptor >= 0) {
            ::close(_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return _descriptor; }
    // Closes now: a failed close can mean lost writes. 0 or errno.
    int close()
    {
        const int descriptor = _descriptor;
        _descriptor = -1;
        // An interrupted close counts as success, the same rule FileHandle::close follows.
        return ::close(descriptor) == 0 || errno == EINTR ? 0 : errno;
    }

private:
    int _descriptor;
};

bool pathExists(const std::string& path)
{
    struct stat status {};
    // lstat does not follow links, so a dangling link still counts as an existing name.
    return ::lstat(path.c_str(), &status) == 0;
}

// 0 or errno.
int copyContent(int source, int target)
{
    // Copies in 65536-byte chunks. The inner loop writes out each chunk fully before the next
    // read, because write may take only part of it.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        ssize_t done = 0;
        while (done < got) {
            const ssize_t written = ::write(target, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += written;
        }
    }
}

// 0 or errno; the copy is complete and on disk when it answers 0.
int copyRegularFile(const std::string& from, const std::string& to, const struct stat& sourceStatus)
{
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (source.get() < 0) {
        return errno;
    }
    // O_EXCL makes the copy fail with EEXIST rather than overwrite a name that appeared meanwhile.
    // The mode keeps the permission, setuid, setgid and sticky bits (07777), narrowed by the
    // umask.
    Descriptor target(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, sourceStatus.st_mode & 07777));
    if (target.get() < 0) {
        return errno;
    }
    int error = copyContent(source.get(), target.get());
    if (error == 0) {
        const struct timespec times[2] = {sourceStatus.st_atim, sourceStatus.st_mtim};
        ::futimens(target.get(), times);  // best effort, as a copy's times are
    }
    // The copy is synced before close, so its data is on disk before the caller removes the
    // source.
    if (error == 0 && ::fsync(target.get()) != 0) {
        error = errno;
    }
    // close is checked as well; when several steps fail, the first error is the one reported.
    const int closeError = target.close();
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        ::unlink(to.c_str());
    }
    return error;
}

win32::Win32Error moveAcrossFileSystems(const std::string& from, const std::string& to)
{
    struct stat status {};
    if (::lstat(from.c_str(), &status) != 0) {
        return win32ErrorForPath(errno, from);
    }
    // lstat does not follow links, so only a regular file is copied; a folder, link or device
    // gives 17.
    if (!S_ISREG(status.st_mode)) {
        return win32::kErrorNotSameDevice;
    }
    if (int error = copyRegularFile(from, to, status); error != 0) {
        // EEXIST from the O_EXCL open keeps the no-replace rule and becomes 183.
        return error == EEXIST ? win32::kErrorAlreadyExists : win32ErrorForPath(error, to);
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());  // the source stays: no second copy is left behind
        return win32ErrorForPath(error, from);
    }
    return win32::kErrorSuccess;
}

win32::Win32Error renameError(int error, const std::string& from, const std::string& to)
{
    if (error == EEXIST) {
        return win32::kErrorAlreadyExists;
    }
    if (error == EXDEV) {
        return moveAcrossFileSystems(from, to);
    }
    if (error == ENOENT) {
        // ENOENT may concern either path. If the source exists, the destination's folder is
        // missing (3); otherwise the source path decides between 2 and 3.
        return pathExists(from) ? win32::kErrorPathNotFound : win32ErrorForPath(ENOENT, from);
    }
    return win32::win32ErrorFromErrno(error);
}

}  // namespace

win32::Win32Error deleteFile(const std::string& path)
{
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    return ::unlink(path.c_str()) == 0 ? win32::kErrorSuccess : win32ErrorForPath(errno, path);
}

win32::Win32Error moveFile(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) {
        return win32::kErrorPathNotFound;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return win32::kErrorSuccess;
    }
    const int error = errno;
    // EINVAL or ENOSYS means the flag or the call is unsupported; any other error is final.
    if (error != EINVAL && error != ENOSYS) {
        return renameError(error, from, to);
    }
    // File systems without RENAME_NOREPLACE: test, then rename. Another process
    // could create the name in between; these file systems leave no better way.
    if (pathExists(to)) {
        return win32::kErrorAlreadyExists;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return win32::kErrorSuccess;
    }
    return renameError(errno, from, to);
}

win32::Win32Error replaceFile(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty()) {
        return win32::kErrorPathNotFound;
    }
    // rename replaces an existing destination in a single step.
    if (::rename(from.c_str(), to.c_str()) == 0) {
        return win32::kErrorSuccess;
    }
    const int error = errno;
    if (error == ENOENT) {
        return pathExists(from) ? win32::kErrorPathNotFound : win32ErrorForPath(ENOENT, from);
    }
    return win32::win32ErrorFromErrno(error);
}

}  // namespace platform::file
