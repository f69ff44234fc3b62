#pragma once
// The running processes, from the numeric folders of /proc: what the PSAPI
// enumeration gives the process finder (id, image path, image base name), and
// the thread count of a process (the tool-help thread snapshot).

#include <cstdint>
#include <functional>
#include <string>

namespace platform::process {

struct RunningProcess {
    std::uint32_t processId = 0;
    // The executable's full path (/proc/<pid>/exe, without the " (deleted)"
    // mark of a replaced file); empty when it cannot be read: another user's
    // process, or a kernel thread.
    std::u16string imagePath;
    // The file name of imagePath; without a path, the kernel's command name,
    // which is cut to 15 bytes and which the process itself may have changed.
    std::u16string imageName;
    // 0, or the Win32 error of a process that is there but could not be read
    // at all; its names are then empty.
    std::uint32_t readError = 0;
};

// Calls visit for every running process, by ascending id, until it answers
// false. Processes that end during the scan, and those that have ended but
// not yet been reaped, are left out: they are not running. Answers
// kErrorSuccess, or the Win32 error of reading /proc itself.
std::uint32_t enumerateProcesses(const std::function<bool(const RunningProcess&)>& visit);

// The number of threads of a process; 0 when there is no such process, as a
// snapshot then holds no thread of it. Answers kErrorSuccess, or the Win32
// error of a process that is there but cannot be read.
std::uint32_t countThreadsOfProcess(std::uint32_t processId, std::uint32_t& count);

}  // namespace platform::process
