#include "platform/process/ProcessEntry.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace platform::process {

namespace {

// A process may end while its files are read: the read then fails with ESRCH,
// which the stream library throws even with no exceptions asked for.
std::string readWholeFile(const std::string& path)
{
    try {
        std::ifstream file(path);
        if (!file) return {};
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
}

// /proc/<id> also answers for thread ids; a process is its own thread group.
bool isProcess(uint32_t processId)
{
    std::istringstream status(readWholeFile("/proc/" + std::to_string(processId) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Tgid:", 0) != 0) continue;
        uint32_t group = 0;
        std::istringstream(line.substr(5)) >> group;
        return group == processId;
    }
    return false;
}

} // namespace

std::optional<ProcessEntry> readProcessEntry(uint32_t processId)
{
    if (processId == 0 || !isProcess(processId)) return std::nullopt;

    // "<pid> (<name>) <state> <ppid> ...": the name may hold blanks and ")",
    // so it runs from the first "(" to the last ")".
    const std::string stat = readWholeFile("/proc/" + std::to_string(processId) + "/stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;

    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    uint32_t parent = 0;
    if (!(rest >> state >> parent)) return std::nullopt;

    return ProcessEntry{processId, parent, stat.substr(open + 1, close - open - 1)};
}

uint32_t currentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

std::string currentExecutablePath()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
    path.resize(static_cast<size_t>(length));
    return path;
}

} // namespace platform::process
