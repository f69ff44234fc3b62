#pragma once
// The signals that end a program in a terminal (SIGTERM, SIGHUP, SIGINT and
// SIGQUIT) while the terminal backend runs. The first of a kind only asks the
// backend's loop to cancel: it sets a flag and writes a byte to the loop's
// wake-up pipe, so the windows end through the same path as Esc and the
// program ends as a cancelled run. A second of the same kind, for a loop that
// does not end, puts the terminal back at once (restoreTerminalAfterCrash)
// and ends the process by the signal's default action.
//
// One instance at a time: the handlers are process-wide. It puts back the
// actions it found when it goes.

#include <csignal>
#include <iterator>

namespace ui::terminal {

class TerminalSignals
{
public:
    // Installs the handlers; wakeFd is written (never blocking) on a first signal.
    explicit TerminalSignals(int wakeFd);
    ~TerminalSignals();
    TerminalSignals(const TerminalSignals&) = delete;
    TerminalSignals& operator=(const TerminalSignals&) = delete;

    // True once for each first signal that came since the last call.
    bool takeCancelRequest();

private:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    struct sigaction _previous[std::size(kSignals)] {};
};

}  // namespace ui::terminal
