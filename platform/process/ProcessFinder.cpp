/*
 * Lists the running processes by scanning the numeric entries of /proc, and for each id reads
 * /proc/<pid>/stat for the command name and state, and /proc/<pid>/exe for the executable path.
 * enumerateProcesses first collects and sorts every id, then reads each one and hands it to the
 * visitor. Ids whose folder vanished or whose state marks an ended process are skipped.
 * countThreadsOfProcess counts the numeric entries of /proc/<pid>/task. The helpers answer errno,
 * which becomes a Win32 error only at the two public functions; a process that disappears while it
 * is being read counts as absent, not as a failure.
 */
#include "platform/process/ProcessFinder.h"

#include "platform/process/ProcessErrors.h"
#include "platform/process/UniqueFd.h"
#include "platform/text/NativeText.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::process {

namespace {

// Lets a Directory close its DIR on every return, including the early error returns after readdir.
struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// Both errors mean the process ended between listing and reading, so callers treat it as absent
// rather than as a read failure.
bool vanished(int error)
{
    return error == ENOENT || error == ESRCH;
}

bool parseProcessId(const char* name, std::uint32_t& processId)
{
    std::string_view text(name);
    // The whole entry must parse, so ".", "..", "self" and "12ab" are refused; a value above the
    // uint32_t range fails with result_out_of_range, and 0 is refused as well.
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), processId);
    return failure == std::errc() && end == text.data() + text.size() && processId != 0;
}

// Reads a small /proc file whole; answers 0 or errno.
int readProcFile(const std::string& path, std::string& content)
{
    // O_CLOEXEC keeps this descriptor out of a child that another thread launches while the file
    // is open.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return errno;
    }
    content.clear();
    char buffer[1024];
    // Reads until end of file rather than relying on one read, since a /proc file's content can
    // exceed the buffer.
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return 0;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

// The command name and the state letter from /proc/<pid>/stat, whose form is
// "<pid> (<name>) <state> ...": the name may hold blanks and ")", so it ends
// at the last ")". Answers 0, errno, or EIO for a line of another form.
int readNameAndState(const std::string& processFolder, std::string& name, char& state)
{
    std::string stat;
    if (int error = readProcFile(processFolder + "/stat", stat); error != 0) {
        return error;
    }
    // Example: for "1234 (my (app)) S 1 ..." open is 5 and close is the ")" before " S", so name
    // is "my (app)" and state is 'S'. The close + 2 test guarantees that the state letter's index
    // exists.
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size()) {
        return EIO;
    }
    name = stat.substr(open + 1, close - open - 1);
    state = stat[close + 2];
    return 0;
}

// Answers 0 or errno.
int readExecutablePath(const std::string& processFolder, std::string& path)
{
    // readlink does not report truncation: a result that fills the buffer may be cut, so the
    // buffer doubles from 4096 until the link fits with room to spare.
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = ::readlink((processFolder + "/exe").c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    // The kernel marks the file of a program that was replaced while it ran.
    constexpr std::string_view kDeletedMark = " (deleted)";
    // The size test keeps a path that is nothing but the mark.
    if (path.size() > kDeletedMark.size() && path.ends_with(kDeletedMark)) {
        path.resize(path.size() - kDeletedMark.size());
    }
    return 0;
}

// Fills process; answers false when the process is not running any more.
bool readRunningProcess(std::uint32_t processId, RunningProcess& process)
{
    // Resets the output so that no field of an earlier process survives an early return.
    process = RunningProcess{};
    process.processId = processId;
    const std::string folder = "/proc/" + std::to_string(processId);

    std::string commandName;
    char state = 0;
    if (int error = readNameAndState(folder, commandName, state); error != 0) {
        // Any other error, such as EACCES, still reports the process, with readError set and empty
        // names.
        if (vanished(error)) {
            return false;
        }
        process.readError = processErrorFromErrno(error);
        return true;
    }
    // 'Z' is a zombie and 'X' a dead process.
    if (state == 'Z' || state == 'X') {
        return false;  // ended; only its exit status waits to be collected
    }
    std::string path;
    // Falls back to the command name when the exe link cannot be read or is empty.
    if (readExecutablePath(folder, path) == 0 && !path.empty()) {
        process.imagePath = text::fromNativeText(path);
        // Example: "/usr/bin/bash" gives "bash". If there were no "/", npos + 1 wraps to 0 and the
        // whole path is taken.
        process.imageName = text::fromNativeText(path.substr(path.rfind('/') + 1));
    } else {
        process.imageName = text::fromNativeText(commandName);
    }
    return true;
}

}  // namespace

std::uint32_t enumerateProcesses(const std::function<bool(const RunningProcess&)>& visit)
{
    Directory proc(::opendir("/proc"));
    if (!proc) {
        return processErrorFromErrno(errno);
    }
    // Read the ids first: the visitor may take its time, and /proc changes.
    std::vector<std::uint32_t> processIds;
    // readdir answers null both at the end and on an error, so only a cleared errno tells the two
    // apart.
    errno = 0;
    while (const dirent* entry = ::readdir(proc.get())) {
        std::uint32_t processId = 0;
        if (parseProcessId(entry->d_name, processId)) {
            processIds.push_back(processId);
        }
    }
    if (errno != 0) {
        return processErrorFromErrno(errno);
    }
    // Sorted because /proc lists its entries in no promised order, and visitors receive ids in
    // ascending order.
    std::sort(processIds.begin(), processIds.end());
    for (std::uint32_t processId : processIds) {
        RunningProcess process;
        // A process that has ended is skipped without calling visit; visit answering false stops
        // the scan.
        if (readRunningProcess(processId, process) && !visit(process)) {
            break;
        }
    }
    return kErrorSuccess;
}

std::uint32_t countThreadsOfProcess(std::uint32_t processId, std::uint32_t& count)
{
    count = 0;
    // Id 0 has no /proc folder; it answers success with no threads.
    if (processId == 0) {
        return kErrorSuccess;
    }
    Directory tasks(::opendir(("/proc/" + std::to_string(processId) + "/task").c_str()));
    if (!tasks) {
        // A vanished process answers success with count 0, like a snapshot that holds none of its
        // threads.
        return vanished(errno) ? kErrorSuccess : processErrorFromErrno(errno);
    }
    std::uint32_t threads = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(tasks.get())) {
        std::uint32_t threadId = 0;
        if (parseProcessId(entry->d_name, threadId)) {
            ++threads;
        }
    }
    if (errno != 0) {
        return vanished(errno) ? kErrorSuccess : processErrorFromErrno(errno);
    }
    // count is set only after the whole folder was read, so an error leaves it at 0.
    count = threads;
    return kErrorSuccess;
}

}  // namespace platform::process
