#include "platform/file/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/file/PathErrors.h"

namespace platform::file {

namespace {

// A real folder (lstat: a link is refused), owned by us, closed to everyone else.
bool isPrivateFolder(const std::string& path)
{
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

}  // namespace

win32::Win32Error openPrivateFolder(const std::string& parent, const std::string& prefix, std::string& fallback,
                                    std::string& path, bool& usedFallback)
{
    const std::string named = parent + "/" + prefix + "-" + std::to_string(::geteuid());
    usedFallback = false;
    if (::mkdir(named.c_str(), 0700) == 0 || (errno == EEXIST && isPrivateFolder(named))) {
        // A new folder may have lost bits to the umask but never gained any.
        if (isPrivateFolder(named)) {
            path = named;
            return 0;
        }
    }
    usedFallback = true;
    if (!fallback.empty() && isPrivateFolder(fallback)) {
        path = fallback;
        return 0;
    }
    std::string pattern = named + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return win32ErrorForPath(errno, pattern);
    fallback.assign(buffer.data());
    path = fallback;
    return 0;
}

}  // namespace platform::file
