#pragma once
// Puts a terminal into raw mode (no echo, no line editing, no signals from
// keys) and the alternate screen for as long as it lives, and puts back the
// exact settings it found when it goes.

#include <termios.h>

#include <memory>

namespace ui::terminal {

class RawTerminalMode
{
public:
    // nullptr when in or out is not a terminal or its settings cannot be read
    // or changed.
    static std::unique_ptr<RawTerminalMode> enter(int in, int out);
    ~RawTerminalMode();
    RawTerminalMode(const RawTerminalMode&) = delete;
    RawTerminalMode& operator=(const RawTerminalMode&) = delete;

private:
    RawTerminalMode(int in, int out, const termios& saved) : _in(in), _out(out), _saved(saved) {}

    int _in;
    int _out;
    termios _saved;
};

}  // namespace ui::terminal
