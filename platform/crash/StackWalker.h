#pragma once
// Walks a thread's call stack along the frame-pointer chain (the project builds
// with -fno-omit-frame-pointer): each frame holds the caller's frame pointer at
// [frame] and the return address at [frame + 8]. Every read goes through
// SafeMemoryReader, so a corrupt chain ends the walk instead of faulting.
// Async-signal-safe.

#include <cstddef>
#include <cstdint>

namespace platform::crash {

// Writes instructionAddress, then the return address of each frame, into
// addresses (at most capacity entries) and answers how many were written. The
// walk stops when the 16 bytes of a frame cannot be read, when a return address
// points to unreadable memory, or when the next frame does not lie above the
// current one (the stack grows down; this also ends chains that loop).
size_t walkStack(uintptr_t framePointer, uintptr_t instructionAddress, uintptr_t* addresses, size_t capacity);

} // namespace platform::crash
