/*
 * Lets the test program serve as its own child. A constructor that runs before main looks for the
 * probe variable. When it is set, the constructor records argv, environment, working folder and
 * open descriptors into files named from the variable's value, then exits. The parent reads them
 * back with readChildProbeReport.
 */
#include "tests/support/ChildProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qvtest {

namespace {

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Splits NUL-separated /proc text. "a\0b\0" gives {"a","b"}, with no empty part for the final
// zero, while "a\0\0b" keeps an empty middle part.
std::vector<std::string> splitAtZeros(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs before main in every start of this program; only acts in a probe.
[[gnu::constructor]] void reportWhenStartedAsProbe()
{
    const char* prefix = std::getenv(kChildProbeVariable);
    if (prefix == nullptr) {
        return;
    }
    // The descriptors first, before anything here opens one of its own.
    std::string descriptors;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            // Skips "." and ".." and the descriptor that opendir itself holds, so the list shows
            // only what was open when this function began.
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder)) {
                descriptors += std::string(entry->d_name) + "\n";
            }
        }
        ::closedir(folder);
    }
    char here[4096] = {};
    if (::getcwd(here, sizeof here - 1) == nullptr) {
        here[0] = '\0';
    }
    const std::string base(prefix);
    // The .fds file is written last, and readChildProbeReport takes its presence as proof that a
    // report exists. The _exit that follows skips main, exit handlers and static destructors.
    writeFile(base + ".argv", readWhole("/proc/self/cmdline"));
    writeFile(base + ".environ", readWhole("/proc/self/environ"));
    writeFile(base + ".cwd", here);
    writeFile(base + ".fds", descriptors);
    ::_exit(0);
}

}  // namespace

std::filesystem::path childProbeProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe");
}

bool readChildProbeReport(const std::filesystem::path& prefix, ChildProbeReport& report)
{
    const std::string base = prefix.string();
    if (!std::filesystem::exists(base + ".fds")) {
        return false;
    }
    // Resets the report so nothing from an earlier call remains. Descriptors are read as
    // whitespace-separated integers and sorted.
    report = ChildProbeReport{};
    report.arguments = splitAtZeros(readWhole(base + ".argv"));
    report.environment = splitAtZeros(readWhole(base + ".environ"));
    report.workingFolder = readWhole(base + ".cwd");
    std::istringstream descriptors(readWhole(base + ".fds"));
    for (int fd = 0; descriptors >> fd;) {
        report.descriptors.push_back(fd);
    }
    std::sort(report.descriptors.begin(), report.descriptors.end());
    return true;
}

}  // namespace qvtest
