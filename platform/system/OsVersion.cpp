/*
 * Answers version and processor-architecture queries. A test can install overrides for either
 * answer; they sit in one process-wide struct behind a mutex. With no override, the version record
 * is built from fixed NT 10.0 workstation values plus a host description. That description joins
 * the PRETTY_NAME assignment from /etc/os-release with the kernel release. Without an override,
 * the architecture comes from uname's machine string.
 */
#include "platform/system/OsVersion.h"

#include <sys/utsname.h>

#include <fstream>
#include <iterator>
#include <mutex>

namespace platform::system {

namespace {

struct SystemSources
{
    std::mutex lock;
    VersionSource version;
    std::optional<std::uint16_t> architecture;
};

SystemSources& sources()
{
    // Allocated once and never destroyed, so the lock and the overrides stay usable even from code
    // that runs during static destruction.
    static SystemSources* systemSources = new SystemSources;
    return *systemSources;
}

std::string readFile(const char* path)
{
    std::ifstream file(path);
    // A missing or unreadable file yields an empty string, and describeHostSystem then falls back
    // to "Linux".
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string kernelRelease()
{
    utsname names{};
    return ::uname(&names) == 0 ? names.release : "";
}

// The value of an os-release assignment: shell-style quotes removed, with the
// backslash escapes that double quotes allow.
std::string unquote(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
    std::string text;
    const std::string_view inner = value.substr(1, value.size() - 2);
    // A backslash is dropped and the character after it is kept literally, so the inner text a\"b
    // becomes a"b; a backslash that is the last inner character stays.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        text.push_back(inner[i]);
    }
    return text;
}

std::string prettyName(std::string_view osRelease)
{
    constexpr std::string_view kKey = "PRETTY_NAME=";
    while (!osRelease.empty()) {
        const std::size_t end = osRelease.find('\n');
        std::string_view line = osRelease.substr(0, end);
        osRelease = end == std::string_view::npos ? std::string_view() : osRelease.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a line that starts exactly with the key matches, with no leading blanks; the first
        // such line wins.
        if (line.substr(0, kKey.size()) == kKey) return unquote(line.substr(kKey.size()));
    }
    return {};
}

bool hostVersion(OsVersionInfo& info, bool extended)
{
    info.majorVersion = 10;
    info.minorVersion = 0;
    info.buildNumber = 0;
    info.platformId = kPlatformNT;
    info.servicePack.clear();
    if (extended) {
        info.servicePackMajor = 0;
        info.servicePackMinor = 0;
        info.suiteMask = 0;
        info.productType = kProductWorkstation;
    }
    // Static, so os-release and uname are read on the first host call only and later calls reuse
    // that text.
    static const std::string description =
        describeHostSystem(readFile("/etc/os-release"), kernelRelease());
    info.hostDescription = description;
    return true;
}

std::uint16_t architectureOfMachine(std::string_view machine)
{
    if (machine == "x86_64") return kProcessorAmd64;
    if (machine == "aarch64" || machine == "arm64") return kProcessorArm64;
    if (machine == "ia64") return kProcessorItanium;
    // Matches names like "i386" or "i686". "arm64" was caught above, before this "arm" prefix
    // test, so it gets Arm64.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return kProcessorIntel;
    if (machine.substr(0, 3) == "arm") return kProcessorArm;
    return kProcessorUnknown;
}

}  // namespace

bool getVersionEx(OsVersionInfo& info, bool extended)
{
    VersionSource source;
    {
        std::lock_guard guard(sources().lock);
        source = sources().version;
    }
    // The source is copied under the lock and called outside it, so a source may call the setters
    // itself without deadlock.
    return source ? source(info, extended) : hostVersion(info, extended);
}

void setVersionSourceForTesting(VersionSource source)
{
    std::lock_guard guard(sources().lock);
    sources().version = std::move(source);
}

std::uint16_t nativeProcessorArchitecture()
{
    {
        std::lock_guard guard(sources().lock);
        if (sources().architecture) return *sources().architecture;
    }
    utsname names{};
    if (::uname(&names) != 0) return kProcessorUnknown;
    return architectureOfMachine(names.machine);
}

void setNativeProcessorArchitectureForTesting(std::optional<std::uint16_t> architecture)
{
    std::lock_guard guard(sources().lock);
    sources().architecture = architecture;
}

std::string describeHostSystem(std::string_view osRelease, std::string_view kernelRelease)
{
    std::string name = prettyName(osRelease);
    if (name.empty()) name = "Linux";
    return name + " (Linux " + std::string(kernelRelease) + ")";
}

}  // namespace platform::system
