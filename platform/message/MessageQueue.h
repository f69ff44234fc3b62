#pragma once
// Stand-in for the per-thread Win32 message queue, as far as waits that pump
// messages need it: post to a thread, post the quit message, peek (with or
// without removing), dispatch, and a wait on objects or new input
// (MsgWaitForMultipleObjects with QS_ALLINPUT).
//
// A thread's queue exists from its first peek, post-quit or message wait until
// the thread ends; posting to a thread without a queue fails as on Windows.
// There are no windows here: every message is a thread message (window 0).

#include "platform/sync/KernelObject.h"
#include "platform/sync/SyncCodes.h"

#include <cstdint>
#include <span>

namespace platform::message {

inline constexpr uint32_t kWmQuit = 0x0012;

// Most objects a message wait accepts: one place of the 64 goes to the queue.
inline constexpr uint32_t kMaximumMessageWaitObjects = sync::kMaximumWaitObjects - 1;

struct Message
{
    std::uintptr_t window = 0;
    uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// PostThreadMessageW: kErrorSuccess, or kErrorInvalidThreadId when the thread
// has no message queue (never made one, or has ended).
uint32_t postThreadMessage(uint32_t threadId, uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// PostQuitMessage: the calling thread's queue answers kWmQuit (wParam = the
// exit code) once every message posted before has been taken.
void postQuitMessage(int32_t exitCode);

// PeekMessageW over the calling thread's queue, all messages: true with the
// next message, removed when asked. Every call marks what is queued as seen,
// so a message wait after it waits for newer input.
bool peekMessage(Message& message, bool remove);

// DispatchMessageW: thread messages have no window procedure to go to; answers 0.
std::intptr_t dispatchMessage(const Message& message);

// MsgWaitForMultipleObjects(..., QS_ALLINPUT): like waitForMultipleObjects over
// at most 63 objects, and answers kWaitObject0 + objects.size() when input
// arrived that no peek has seen yet. Waiting for all needs every object and new
// input; it answers kWaitObject0. No objects is allowed: it waits for input only.
sync::WaitResult msgWaitForMultipleObjects(std::span<sync::KernelObject* const> objects, bool waitAll,
                                           uint32_t milliseconds);

} // namespace platform::message
