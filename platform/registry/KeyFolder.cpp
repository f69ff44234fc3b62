/*
 * Keeps one registry key as a folder on disk, reached only through its open descriptor. read loads
 * the key file whole and parses it; write serializes the record into a uniquely named temporary
 * file, renames it over the key file and syncs the folder. lock takes an flock on a fresh
 * descriptor of the folder, which removeLitter reuses to list the folder and clear dead
 * temporaries and unlisted sub-folders. createChild and removeChild build and tear down sub-key
 * folders, and removeContents deletes a folder tree without following links.
 */
#include "platform/registry/KeyFolder.h"

#include "platform/registry/KeyFolderLock.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/WriteFaultPoint.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

namespace platform::registry {

namespace {

// temporaryName and temporaryWriter share this prefix: names look like ".tmp.<pid>.<counter>",
// e.g. ".tmp.4321.7" for the eighth file named by pid 4321.
constexpr const char* kTemporaryPrefix = ".tmp.";
// No write keeps its temporary file this long; an older one was left behind
// even when its pid now belongs to another process.
constexpr std::time_t kAbandonedTemporarySeconds = 3600;
// checkAccess maps any bit of kReadRights to read-and-search on the folder and any bit of
// kWriteRights to write-and-search.
constexpr std::uint32_t kReadRights = kKeyQueryValue | kKeyEnumerateSubKeys | kKeyNotify | kReadControl;
constexpr std::uint32_t kWriteRights = kKeySetValue | kKeyCreateSubKey | kKeyCreateLink | kDelete | kWriteDac | kWriteOwner;

Win32Error lastError()
{
    return registryErrorFromErrno(errno);
}

// Loops because write may store fewer bytes than asked; EINTR retries, while any other error
// returns its mapping with part of the data already written.
Win32Error writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return kErrorSuccess;
}

Win32Error readAll(int fd, std::vector<std::uint8_t>& bytes)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return lastError();
    }
    // The size must fit in 32 bits: a negative size or one above 4294967295 bytes is taken as a
    // damaged file rather than read.
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        return kErrorBadDatabase;
    }
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        if (got == 0) {
            return kErrorBadDatabase;  // the file shrank: it was not written by this store
        }
        done += static_cast<std::size_t>(got);
    }
    return kErrorSuccess;
}

// Opens for reading without moving the access time: an access-time update
// dirties the inode, and the next write's fsync then has to commit it too.
// Only the owner may ask that (EPERM otherwise): others open as usual.
int openForReading(int folderFd, const char* name, int flags)
{
    const int fd = ::openat(folderFd, name, flags | O_NOATIME);
    // EPERM here means O_NOATIME was refused to a non-owner; any other failure, ENOENT included,
    // goes back to the caller as it is.
    if (fd >= 0 || errno != EPERM) {
        return fd;
    }
    return ::openat(folderFd, name, flags);
}

// Removes everything inside an open folder, without following links.
Win32Error removeContents(int folderFd)
{
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return lastError();
    }
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
        ::close(listFd);
        return lastError();
    }
    Win32Error result = kErrorSuccess;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // unlinkat without AT_REMOVEDIR removes files and links; on a folder it fails with EISDIR
        // or EPERM, which sends the entry down the recursive path.
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) {
            continue;
        }
        // An error is recorded but the loop goes on, so as much as possible is removed; the last
        // error seen is the one returned.
        if (errno != EISDIR && errno != EPERM) {
            result = lastError();
            continue;
        }
        // O_NOFOLLOW makes a link that took the folder's place fail to open instead of being
        // descended.
        UniqueFd child(::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!child.isValid()) {
            result = lastError();
            continue;
        }
        const Win32Error inner = removeContents(child.get());
        if (inner != kErrorSuccess) {
            result = inner;
        } else if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) {
            result = lastError();
        }
    }
    ::closedir(listing);
    return result;
}

// The writer's pid in a name made by temporaryName; 0 for another name.
pid_t temporaryWriter(const std::string& name)
{
    const std::size_t prefixLength = std::char_traits<char>::length(kTemporaryPrefix);
    if (name.compare(0, prefixLength, kTemporaryPrefix) != 0) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefixLength, &end, 10);
    // The pid must be followed directly by a dot: ".tmp.12.3" gives 12, while ".tmp.x.3" or
    // ".tmp.12" gives 0 and the entry is handled as an ordinary one.
    if (end == name.c_str() + prefixLength || *end != '.' || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

bool processRuns(pid_t pid)
{
    // Signal 0 only checks that the process exists; EPERM means it exists under another user, so
    // it still counts as running.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool isAbandonedTemporary(int folderFd, const std::string& name, pid_t writer)
{
    if (!processRuns(writer)) {
        return true;
    }
    struct stat status {};
    // A temporary whose writer still runs goes only when older than kAbandonedTemporarySeconds, as
    // its pid may have been reused; when fstatat fails the file is kept.
    return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
        && status.st_mtime < std::time(nullptr) - kAbandonedTemporarySeconds;
}

// Calls visit(name, d_type) for every entry of the open folder, "." and ".."
// included, reading on from the descriptor's position; stops quietly on a
// failed read, as readdir does.
template <typename Visit>
void forEachEntry(int folderFd, Visit&& visit)
{
    alignas(dirent64) char buffer[16 * 1024];
    for (;;) {
        // getdents64 reads on from the descriptor's current position, which is why removeLitter
        // rewinds the descriptor before a second listing.
        const ssize_t size = ::getdents64(folderFd, buffer, sizeof buffer);
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size <= 0) {
            return;
        }
        for (ssize_t offset = 0; offset < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            visit(entry->d_name, entry->d_type);
        }
    }
}

// A folder entry that is itself a folder (a link to one is not); the listing's
// type answers unless the file system left it unknown.
bool isFolder(int folderFd, const std::string& name, unsigned char type)
{
    if (type != DT_UNKNOWN) {
        return type == DT_DIR;
    }
    struct stat status {};
    return ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
}

std::string temporaryName()
{
    static std::atomic<std::uint64_t> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, "%s%d.%llu", kTemporaryPrefix, static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)));
    return name;
}

}  // namespace

Win32Error KeyFolder::read(KeyRecord& record) const
{
    UniqueFd file(openForReading(_folder.get(), kKeyFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isValid()) {
        // A missing key file means the key was deleted rather than an open failure; other errors
        // are mapped from errno.
        return errno == ENOENT ? kErrorKeyDeleted : lastError();
    }
    std::vector<std::uint8_t> bytes;
    const Win32Error result = readAll(file.get(), bytes);
    if (result != kErrorSuccess) {
        return result;
    }
    return KeyRecord::parse(bytes.data(), bytes.size(), record);
}

Win32Error KeyFolder::_writeTemporary(const std::vector<std::uint8_t>& bytes, std::string& name) const
{
    // EEXIST moves on to the next counter value; after 100 taken names the write gives up with
    // kErrorRegistryIoFailed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName();
        UniqueFd file(::openat(_folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                               _folderMode() & 0666));
        if (!file.isValid()) {
            if (errno == EEXIST) {
                continue;  // left by a crashed process that had our pid
            }
            return lastError();
        }
        Win32Error result = writeAll(file.get(), bytes.data(), bytes.size());
        if (result == kErrorSuccess && ::fsync(file.get()) != 0) {
            result = lastError();
        }
        // On any failure the partial temporary is unlinked here rather than left for removeLitter.
        if (result != kErrorSuccess) {
            ::unlinkat(_folder.get(), name.c_str(), 0);
        }
        return result;
    }
    return kErrorRegistryIoFailed;
}

Win32Error KeyFolder::write(const KeyRecord& record) const
{
    std::string name;
    Win32Error result = _writeTemporary(record.serialize(), name);
    if (result != kErrorSuccess) {
        return result;
    }
    reachWriteFaultPoint(WriteFaultPoint::TemporaryKeyFileWritten);
    if (::renameat(_folder.get(), name.c_str(), _folder.get(), kKeyFileName) != 0) {
        result = lastError();
        ::unlinkat(_folder.get(), name.c_str(), 0);
        return result;
    }
    // Makes the rename itself durable.
    if (::fsync(_folder.get()) != 0 && errno != EINVAL) {
        return lastError();
    }
    return kErrorSuccess;
}

void KeyFolder::removeLitter(const KeyRecord& table, KeyFolderLock& lock) const
{
    // The lock's descriptor is an open file description of this folder of its
    // own: listing through it saves opening the folder again. Only a listing
    // moves its position, so a second one starts from the top again.
    const int listFd = lock._descriptor.get();
    if (lock._listed && ::lseek(listFd, 0, SEEK_SET) != 0) {
        return;
    }
    lock._listed = true;
    std::vector<std::string> listed;
    listed.reserve(table.subKeys().size());
    for (const SubKeyEntry& entry : table.subKeys()) {
        listed.push_back(entry.folder);
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> orphans;
    // Orphans are only collected during the listing and removed after it, so the folder is not
    // changed while being read through the same descriptor.
    forEachEntry(listFd, [&](const char* entryName, unsigned char type) {
        const std::string name = entryName;
        if (name == "." || name == ".." || name == kKeyFileName) {
            return;
        }
        if (const pid_t writer = temporaryWriter(name); writer != 0) {
            if (isAbandonedTemporary(_folder.get(), name, writer)) {
                ::unlinkat(_folder.get(), name.c_str(), 0);
            }
            return;
        }
        // Files and links that are not temporaries are left alone; only folders missing from the
        // sorted table list count as orphans.
        if (isFolder(_folder.get(), name, type) && !std::binary_search(listed.begin(), listed.end(), name)) {
            orphans.push_back(name);
        }
    });
    for (const std::string& orphan : orphans) {
        removeChild(orphan);
    }
}

Win32Error KeyFolder::createKeyFileIfMissing() const
{
    if (::faccessat(_folder.get(), kKeyFileName, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
        return kErrorSuccess;
    }
    std::string name;
    Win32Error result = _writeTemporary(KeyRecord().serialize(), name);
    if (result != kErrorSuccess) {
        return result;
    }
    // link() unlike rename() fails when another process made the file first.
    if (::linkat(_folder.get(), name.c_str(), _folder.get(), kKeyFileName, 0) != 0 && errno != EEXIST) {
        result = lastError();
    }
    ::unlinkat(_folder.get(), name.c_str(), 0);
    if (result == kErrorSuccess && ::fsync(_folder.get()) != 0 && errno != EINVAL) {
        result = lastError();
    }
    return result;
}

Win32Error KeyFolder::lock(KeyFolderLock& lock) const
{
    // The listing of removeLitter reads through this descriptor.
    UniqueFd descriptor(openForReading(_folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isValid()) {
        return lastError();
    }
    // flock blocks until the holder, whether in this process or another, releases it; EINTR
    // resumes the wait.
    while (::flock(descriptor.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return lastError();
        }
    }
    lock._descriptor = std::move(descriptor);
    // A fresh lock starts unlisted, so the first removeLitter reads from the folder's start
    // without a rewind.
    lock._listed = false;
    return kErrorSuccess;
}

Win32Error KeyFolder::openChild(const std::string& folderName, KeyFolder& child) const
{
    UniqueFd folder(::openat(_folder.get(), folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isValid()) {
        return lastError();
    }
    child = KeyFolder(std::move(folder));
    return kErrorSuccess;
}

Win32Error KeyFolder::createChild(const std::string& folderName, KeyFolder& child) const
{
    if (::mkdirat(_folder.get(), folderName.c_str(), _folderMode()) != 0) {
        if (errno != EEXIST) {
            return lastError();
        }
        // EEXIST means a folder left by an interrupted operation; under the lock it is not in use,
        // so it is removed and made again.
        const Win32Error removed = removeChild(folderName);
        if (removed != kErrorSuccess) {
            return removed;
        }
        if (::mkdirat(_folder.get(), folderName.c_str(), _folderMode()) != 0) {
            return lastError();
        }
    }
    KeyFolder created;
    Win32Error result = openChild(folderName, created);
    if (result == kErrorSuccess) {
        result = created.createKeyFileIfMissing();
    }
    // The half-made folder is removed again; the answer is the first failure, not the outcome of
    // that removal.
    if (result != kErrorSuccess) {
        removeChild(folderName);
        return result;
    }
    child = std::move(created);
    return kErrorSuccess;
}

Win32Error KeyFolder::removeChild(const std::string& folderName) const
{
    KeyFolder child;
    Win32Error result = openChild(folderName, child);
    // A folder that is already gone counts as removed, so removing the same sub-key twice
    // succeeds.
    if (result == kErrorFileNotFound) {
        return kErrorSuccess;
    }
    if (result != kErrorSuccess) {
        return result;
    }
    // The key file goes first, so a handle open on this folder reads kErrorKeyDeleted even if a
    // later step fails.
    if (::unlinkat(child.fd(), kKeyFileName, 0) != 0 && errno != ENOENT) {
        return lastError();
    }
    result = removeContents(child.fd());
    if (result != kErrorSuccess) {
        return result;
    }
    if (::unlinkat(_folder.get(), folderName.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return lastError();
    }
    return kErrorSuccess;
}

Win32Error KeyFolder::checkAccess(std::uint32_t access) const
{
    int mode = 0;
    if ((access & kReadRights) != 0) {
        mode |= R_OK | X_OK;
    }
    if ((access & kWriteRights) != 0) {
        mode |= W_OK | X_OK;
    }
    if (mode == 0) {
        return kErrorSuccess;
    }
    // AT_EACCESS checks with the effective user and group rather than the real ones.
    if (::faccessat(_folder.get(), ".", mode, AT_EACCESS) != 0) {
        return lastError();
    }
    return kErrorSuccess;
}

Win32Error KeyFolder::duplicate(KeyFolder& copy) const
{
    // The copy shares the original's open file description and is marked close-on-exec.
    UniqueFd descriptor(::fcntl(_folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!descriptor.isValid()) {
        return lastError();
    }
    copy = KeyFolder(std::move(descriptor));
    return kErrorSuccess;
}

unsigned KeyFolder::_folderMode() const
{
    struct stat status {};
    if (::fstat(_folder.get(), &status) != 0) {
        return 0700;
    }
    return status.st_mode & 0777;
}

}  // namespace platform::registry
