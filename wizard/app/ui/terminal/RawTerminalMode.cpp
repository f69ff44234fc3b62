#include "wizard/app/ui/terminal/RawTerminalMode.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace ui::terminal {

namespace {

constexpr char kEnterAlternateScreen[] = "\x1B[?1049h\x1B[?25l";
constexpr char kLeaveAlternateScreen[] = "\x1B[?25h\x1B[?1049l";

// Signal-safe: the length is known without a library call.
template <std::size_t N>
void writeAll(int fd, const char (&bytes)[N])
{
    const char* text = bytes;
    std::size_t left = N - 1;
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The settings to put back on the crash path: written before the descriptor
// is published, read only after it is taken back.
termios gCrashSettings{};
std::atomic<int> gCrashTerminal{-1};
std::atomic<int> gCrashOutput{-1};

}  // namespace

void restoreTerminalAfterCrash() noexcept
{
    const int in = gCrashTerminal.exchange(-1);
    if (in < 0) return;
    const int out = gCrashOutput.load();
    if (out >= 0) writeAll(out, kLeaveAlternateScreen);
    ::tcsetattr(in, TCSANOW, &gCrashSettings);
}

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
    gCrashSettings = saved;
    gCrashOutput = out;
    gCrashTerminal = in;
    return std::unique_ptr<RawTerminalMode>(new RawTerminalMode(in, out, saved, raw));
}

void RawTerminalMode::suspend()
{
    if (gCrashTerminal.exchange(-1) < 0) return;  // the crash path has the terminal
    writeAll(_out, kLeaveAlternateScreen);
    ::tcsetattr(_in, TCSAFLUSH, &_saved);
    // Without job control (an orphaned process group) the stop is discarded and
    // this returns at once.
    ::kill(0, SIGTSTP);
    // The settings put back at the end stay those found at the start: a shell
    // may hand the job its own raw ones again.
    ::tcsetattr(_in, TCSAFLUSH, &_raw);
    writeAll(_out, kEnterAlternateScreen);
    gCrashTerminal = _in;
}

RawTerminalMode::~RawTerminalMode()
{
    if (gCrashTerminal.exchange(-1) < 0) return;  // the crash path put it back already
    writeAll(_out, kLeaveAlternateScreen);
    ::tcsetattr(_in, TCSAFLUSH, &_saved);
}

}  // namespace ui::terminal
