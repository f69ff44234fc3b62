/*
 * Resolves the effective user's name in one of two formats. A test-installed source behind a mutex
 * is used when present; otherwise the password entry is read with getpwuid_r. getUserNameEx checks
 * the format and clears the output before either path runs. It clears the output again on any
 * error, so a caller sees a name only with result 0.
 */
#include "platform/system/UserName.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

namespace platform::system {

namespace {

struct UserNameSources
{
    std::mutex lock;
    UserNameSource source;
};

UserNameSources& sources()
{
    static UserNameSources* userNameSources = new UserNameSources;
    return *userNameSources;
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::uint32_t passwordEntryName(int format, std::string& name)
{
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // Starts at sysconf's suggestion, or 4096 when it gives none, and doubles on ERANGE. Once the
    // buffer reaches 1 MiB, a further ERANGE ends the loop and is reported as no such user.
    while ((error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr) return kErrorNoSuchUser;

    if (format == kNameSamCompatible) {
        const std::string host = hostName();
        // Without a host name, the bare login name is returned.
        name = host.empty() ? std::string(entry.pw_name) : host + "\\" + entry.pw_name;
        return 0;
    }
    const std::string gecos = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
    // "Full Name,Room,," gives "Full Name"; a field with no comma is kept whole.
    name = gecos.substr(0, gecos.find(','));
    return name.empty() ? kErrorNoneMapped : 0;
}

}  // namespace

std::uint32_t getUserNameEx(int format, std::string& name)
{
    name.clear();
    if (format != kNameSamCompatible && format != kNameDisplay) return kErrorInvalidParameter;
    UserNameSource source;
    {
        std::lock_guard guard(sources().lock);
        source = sources().source;
    }
    const std::uint32_t error = source ? source(format, name) : passwordEntryName(format, name);
    if (error != 0) name.clear();
    return error;
}

void setUserNameSourceForTesting(UserNameSource source)
{
    std::lock_guard guard(sources().lock);
    sources().source = std::move(source);
}

}  // namespace platform::system
