#include "wizard/app/ui/terminal/RawTerminalMode.h"

#include <unistd.h>

#include <cstring>

namespace ui::terminal {

namespace {

constexpr char kEnterAlternateScreen[] = "\x1B[?1049h\x1B[?25l";
constexpr char kLeaveAlternateScreen[] = "\x1B[?25h\x1B[?1049l";

void writeAll(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

std::unique_ptr<RawTerminalMode> RawTerminalMode::enter(int in, int out)
{
    if (!::isatty(in) || !::isatty(out)) return nullptr;
    termios saved{};
    if (::tcgetattr(in, &saved) != 0) return nullptr;
    termios raw = saved;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(in, TCSAFLUSH, &raw) != 0) return nullptr;
    writeAll(out, kEnterAlternateScreen);
    return std::unique_ptr<RawTerminalMode>(new RawTerminalMode(in, out, saved));
}

RawTerminalMode::~RawTerminalMode()
{
    writeAll(_out, kLeaveAlternateScreen);
    ::tcsetattr(_in, TCSAFLUSH, &_saved);
}

}  // namespace ui::terminal
