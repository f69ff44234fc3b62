/*
 * Creates temporary files and folders under random, unique names. createUnique checks the
 * arguments and shortens the prefix. It then builds candidate names from randomWord through
 * candidateName and passes each one to a create callback. This goes on until a name is created
 * exclusively, an error other than EEXIST stops it, or kAttempts tries pass. The two public calls
 * differ only in their callback: an exclusive open whose descriptor is closed at once, or mkdir.
 */
#include "platform/file/TemporaryNames.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "platform/file/PathErrors.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::file {

namespace {

constexpr int kAttempts = 100;
constexpr std::string::size_type kPrefixCharacters = 3;

bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The first three characters, never cutting one apart.
std::string shortPrefix(const std::string& prefix)
{
    std::string::size_type characters = 0;
    std::string::size_type end = 0;
    // Counts only lead bytes, so a multi-byte character counts once: "aébc" (a, C3, A9, b, c)
    // stops before "c" and gives "aéb", 4 bytes.
    while (end < prefix.size()) {
        if (!isUtf8Continuation(prefix[end])) {
            if (characters == kPrefixCharacters) {
                break;
            }
            ++characters;
        }
        ++end;
    }
    return prefix.substr(0, end);
}

// Unpredictable names make it hard for others to take them first; uniqueness
// itself comes from the exclusive creation.
std::uint32_t randomWord()
{
    std::uint32_t word = 0;
    // GRND_NONBLOCK keeps the call from waiting for the kernel's pool. On a failure or short read,
    // the word comes from the clock, the process id and a shared atomic counter instead, and the
    // counter makes two calls within the same clock tick differ.
    if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) {
        return word;
    }
    static std::atomic<std::uint32_t> counter{0};
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return static_cast<std::uint32_t>(now ^ (now >> 32)) ^ (static_cast<std::uint32_t>(::getpid()) << 16) ^
           (counter.fetch_add(0x9E3779B9u) + 1);
}

std::string candidateName(const std::string& folder, const std::string& prefix)
{
    char number[9];
    // Eight upper-case digits plus the NUL need the 9-byte buffer: folder "/tmp", prefix "abc" and
    // word 0x1A2B give "/tmp/abc00001A2B.TMP".
    std::snprintf(number, sizeof number, "%08X", static_cast<unsigned>(randomWord()));
    std::string name = folder;
    if (name.back() != '/') {
        name += '/';
    }
    return name + prefix + number + ".TMP";
}

// Calls create(name) until a name is free; create answers 0 or errno.
template <typename Create>
win32::Win32Error createUnique(const std::string& folder, const std::string& prefix, std::string& path, Create create)
{
    // This check must come first, because candidateName reads the folder's last character; a "/"
    // in the prefix would put the name into another folder.
    if (folder.empty() || prefix.find('/') != std::string::npos) {
        return win32::kErrorInvalidParameter;
    }
    const std::string shortened = shortPrefix(prefix);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = candidateName(folder, shortened);
        const int error = create(name);
        if (error == 0) {
            path = std::move(name);
            return win32::kErrorSuccess;
        }
        // Only EEXIST, a name already taken, leads to another attempt; any other error ends the
        // search at once.
        if (error != EEXIST) {
            // ENOENT here means the folder itself is missing.
            return win32::win32ErrorFromErrno(error);
        }
    }
    return win32::kErrorFileExists;
}

}  // namespace

win32::Win32Error createTemporaryFile(const std::string& folder, const std::string& prefix, std::string& path)
{
    return createUnique(folder, prefix, path, [](const std::string& name) {
        int descriptor = -1;
        // Retried on EINTR so that a signal does not end the search with an error.
        do {
            descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        } while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0) {
            // errno is read straight after the failed open, before any other call can change it.
            return errno;
        }
        ::close(descriptor);
        // The empty file stays behind after the close and holds the name for the caller.
        return 0;
    });
}

win32::Win32Error createTemporaryFolder(const std::string& folder, const std::string& prefix, std::string& path)
{
    return createUnique(folder, prefix, path,
                        [](const std::string& name) { return ::mkdir(name.c_str(), 0700) == 0 ? 0 : errno; });
}

}  // namespace platform::file
