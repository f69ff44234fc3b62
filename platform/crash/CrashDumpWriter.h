#pragma once
// Writes our crash dump (CrashDumpFormat.h) to a file descriptor: the stand-in for
// writing a minidump. It may run on the crashing thread inside the signal handler
// or on another thread while the crashing one waits: the crashing thread's stack
// is read through SafeMemoryReader, and everything is written straight to the
// descriptor from small buffers on the stack, so no allocation or lock is needed
// (the loader's recursive lock aside).

#include <cstddef>
#include <cstdint>

#include "platform/crash/ExceptionRecord.h"

namespace platform::crash {

// Most stack bytes a dump carries, counted from the crashing stack pointer up.
inline constexpr size_t kDumpStackLimit = 256 * 1024;
// Bytes below the stack pointer that the interrupted code may still use (the
// x86-64 red zone); the dumped stack starts there.
inline constexpr size_t kDumpRedZone = 128;

// Writes a dump of the exception in pointers, or, with null pointers, a dump that
// holds only the module list, starting at fd's current position.
// Answers kErrorSuccess; kErrorInvalidHandle for a descriptor that cannot be
// written, kErrorDiskFull when the disk is full, another Win32 error (the
// shared errno translation, kErrorWriteFault where it has no closer number) for
// other write failures; the dump is then incomplete
// and its end marker missing.
int32_t writeCrashDump(int fd, const ExceptionPointers* pointers);

} // namespace platform::crash
