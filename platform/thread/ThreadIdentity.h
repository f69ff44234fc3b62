#pragma once
// Who the calling thread is: its Win32-style id, its per-thread number and its
// name as debuggers and `ps` show it.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::thread {

// GetCurrentThreadId: the Linux thread id, the id Thread::id() reports.
uint32_t currentThreadId();

// Stands in for CoGetCurrentProcess: a number unique to the calling thread
// within the process, counted from 1, never reused.
uint32_t currentThreadSerialNumber();

// Names the calling thread for the system (pthread_setname_np). The kernel
// keeps 15 bytes: a longer UTF-8 name is cut there, never inside a character.
// Answers the name as stored.
std::string setCurrentThreadName(std::string_view utf8Name);

} // namespace platform::thread
