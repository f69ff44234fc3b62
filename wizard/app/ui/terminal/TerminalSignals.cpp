#include "wizard/app/ui/terminal/TerminalSignals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "wizard/app/ui/terminal/RawTerminalMode.h"

namespace ui::terminal {

namespace {

// Read by the handler: lock-free atomics and flags only.
std::atomic<int> gWakeFd{-1};
std::atomic<bool> gCancelWanted{false};
volatile std::sig_atomic_t gSeen[NSIG] = {};

void onEndingSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (signalNumber <= 0 || signalNumber >= NSIG) return;
    if (gSeen[signalNumber] != 0) {
        // The loop did not end after the first one: the terminal goes back now,
        // and the signal, blocked until this handler returns, then ends the process.
        restoreTerminalAfterCrash();
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(signalNumber, &defaultAction, nullptr);
        ::raise(signalNumber);
        errno = savedErrno;
        return;
    }
    gSeen[signalNumber] = 1;
    gCancelWanted.store(true);
    const int fd = gWakeFd.load();
    if (fd >= 0) {
        const char byte = 'c';
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

TerminalSignals::TerminalSignals(int wakeFd)
{
    gWakeFd = wakeFd;
    gCancelWanted = false;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    // The other threads' calls go on as if nothing came; the loop's poll wakes by the pipe.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        gSeen[kSignals[i]] = 0;
        ::sigaction(kSignals[i], &action, &_previous[i]);
    }
}

TerminalSignals::~TerminalSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &_previous[i], nullptr);
    gWakeFd = -1;
}

bool TerminalSignals::takeCancelRequest()
{
    return gCancelWanted.exchange(false);
}

}  // namespace ui::terminal
