#pragma once
// Puts a terminal into raw mode (no echo, no line editing, no signals from
// keys) and the alternate screen for as long as it lives, and puts back the
// exact settings it found when it goes.

#include <termios.h>

#include <memory>

namespace ui::terminal {

// Puts back the settings of the terminal in raw mode now, if any, and leaves
// the alternate screen: for the crash path, where no destructor runs. Safe in
// a signal handler (only write and tcsetattr); does nothing a second time.
void restoreTerminalAfterCrash() noexcept;

class RawTerminalMode
{
public:
    // nullptr when in or out is not a terminal or its settings cannot be read
    // or changed.
    static std::unique_ptr<RawTerminalMode> enter(int in, int out);
    ~RawTerminalMode();
    // Ctrl-Z: puts the terminal back as it was found, stops the process group
    // (SIGTSTP, as the terminal would) and, once continued, takes the terminal
    // into raw mode and the alternate screen again. Returns after the resume.
    void suspend();
    RawTerminalMode(const RawTerminalMode&) = delete;
    RawTerminalMode& operator=(const RawTerminalMode&) = delete;

private:
    RawTerminalMode(int in, int out, const termios& saved, const termios& raw)
        : _in(in), _out(out), _saved(saved), _raw(raw)
    {
    }

    int _in;
    int _out;
    termios _saved;
    termios _raw;
};

}  // namespace ui::terminal
