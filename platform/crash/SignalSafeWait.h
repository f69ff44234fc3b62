#pragma once
// Waiting and waking on a 32-bit word (a futex) from inside a signal handler: a
// thread that faulted hands its crash report to a helper thread and waits for it,
// and neither side may take a lock or allocate. Async-signal-safe.

#include <atomic>
#include <cstdint>

namespace platform::crash {

// Waits while word holds expected, at most timeoutMs milliseconds (negative:
// without limit). Answers true when the word held another value (or a wake-up
// came), false when the time ran out while it still held expected. Spurious
// wake-ups are possible: callers re-check the word.
bool waitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutMs);

// Wakes every thread waiting on word.
void wakeAll(const std::atomic<uint32_t>& word);

// Milliseconds of the monotonic clock, for the callers' deadlines.
int64_t monotonicMilliseconds();

} // namespace platform::crash
