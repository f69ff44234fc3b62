#include "platform/dpapi/ProtectionKeyFile.h"

#include "platform/dpapi/DpapiErrorCodes.h"
#include "platform/openssl/OpensslErrorQueueMark.h"
#include "platform/win32/Win32ErrorFromErrno.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace platform::dpapi {

using win32::win32ErrorFromErrno;

namespace {

// Closes a descriptor on every path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor()
    {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return _fd; }
    // Closes now and reports a failed close, which can hide a failed write.
    int close() { return ::close(std::exchange(_fd, -1)); }

private:
    int _fd;
};

// Creates every missing folder of the path with mode 0700: the key folders
// hold secrets and need no one else's access.
int createPrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0) {
            // The umask may have taken bits we need; others get none either way.
            if (::chmod(partial.c_str(), 0700) != 0) {
                return errno;
            }
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

int writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

int syncFolder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno;
    }
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

// Puts the finished temporary file under the final name unless that name
// exists. EEXIST means another creator won the race.
int publishWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        return 0;
    }
    int linkError = errno;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != ENOSYS) {
        return linkError;
    }
    // File systems without hard links: a rename that refuses to replace.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    return errno;
}

}  // namespace

ProtectionKeyFile::ProtectionKeyFile(std::filesystem::path path)
    : _path(std::move(path))
{
}

std::uint32_t ProtectionKeyFile::load(SecureBytes& key) const
{
    key.clear();
    if (_path.empty()) {
        return kErrorPathNotFound;
    }
    FileDescriptor fd(::open(_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return kNteBadKeyState;
        }
        // O_NOFOLLOW met a symbolic link where the key file belongs: refused.
        return errno == ELOOP ? kErrorAccessDenied : win32ErrorFromErrno(errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return win32ErrorFromErrno(errno);
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
        return kErrorAccessDenied;
    }
    if (status.st_size != static_cast<off_t>(kKeySize)) {
        return kNteBadKey;
    }
    SecureBytes bytes(kKeySize);
    std::size_t filled = 0;
    while (filled < kKeySize) {
        ssize_t got = ::read(fd.get(), bytes.data() + filled, kKeySize - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return win32ErrorFromErrno(errno);
        }
        if (got == 0) {
            return kNteBadKey;  // shrank while we read it
        }
        filled += static_cast<std::size_t>(got);
    }
    key = std::move(bytes);
    return kErrorSuccess;
}

std::uint32_t ProtectionKeyFile::loadOrCreate(SecureBytes& key) const
{
    std::uint32_t error = load(key);
    if (error != kNteBadKeyState) {
        return error;
    }
    error = _create();
    if (error != kErrorSuccess) {
        return error;
    }
    // Read back what is now on disk: our key, or the key of a creator that won.
    return load(key);
}

std::uint32_t ProtectionKeyFile::_create() const
{
    const std::filesystem::path folder = _path.has_parent_path() ? _path.parent_path() : ".";
    if (int error = createPrivateFolders(folder); error != 0) {
        return win32ErrorFromErrno(error);
    }

    std::string pattern = (folder / (_path.filename().string() + ".new.XXXXXX")).string();
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');
    FileDescriptor fd(::mkostemp(temporaryName.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return win32ErrorFromErrno(errno);
    }
    const std::filesystem::path temporaryPath(temporaryName.data());

    int error = ::fchmod(fd.get(), 0600) == 0 ? 0 : errno;
    if (error == 0) {
        SecureBytes fresh(kKeySize);
        platform::openssl::OpensslErrorQueueMark keepQueue;
        if (RAND_priv_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) {
            ::unlink(temporaryPath.c_str());
            return kNteFail;
        }
        error = writeAll(fd.get(), fresh.data(), fresh.size());
    }
    if (error == 0 && ::fsync(fd.get()) != 0) {
        error = errno;
    }
    if (fd.close() != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = publishWithoutReplacing(temporaryPath, _path);
        if (error == EEXIST) {
            error = 0;  // lost the race: the winner's key is used
        }
    }
    ::unlink(temporaryPath.c_str());
    if (error == 0) {
        error = syncFolder(folder);
    }
    return win32ErrorFromErrno(error);
}

}  // namespace platform::dpapi
