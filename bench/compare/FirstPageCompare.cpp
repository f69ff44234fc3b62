// The wizard's first page in a terminal: morvane-wizard started in a
// pseudo-terminal with no display, timed from its start until the page's last
// bytes have arrived, against the smallest raw-mode program that writes the
// same bytes (qv_first_page_peer). Also prints the wizard's memory at the
// first page (VmRSS and VmHWM of /proc/<pid>/status), the processor time that
// each program had used by then (all its threads: less moved by the machine's
// load than the time to the page) and the load around the run. The wizard gets a scratch home, temporary folder and registry root, so
// that it touches nothing of the user's; every process a round starts is
// killed and reaped before the next round.
//   qv_compare_FirstPage [rounds [wizard program]]
// (another build's program, for a before-and-after on the same machine).

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bench/compare/SideBySide.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr unsigned short kColumns = 120;
constexpr unsigned short kRows = 40;
// Text of the welcome page: the reference capture must have reached it.
constexpr std::string_view kWelcomeText = "Run the Connection Wizard";
constexpr std::chrono::seconds kPageTimeout{30};
// The reference capture ends once the program has written nothing for this long.
constexpr std::chrono::milliseconds kQuietAfterPage{1500};
constexpr std::size_t kMarkerBytes = 48;

// A temporary folder with the wizard's home, temporary folder and registry
// root; removed afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "qv-first-page-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
        _path = pattern;
        for (const char* name : {"home", "tmp", "registry"}) fs::create_directories(_path / name);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

// This process's environment without a display, with the scratch folders and
// a fixed terminal type.
std::vector<std::string> childEnvironment(const fs::path& scratch)
{
    const std::vector<std::string_view> dropped = {"DISPLAY=",  "WAYLAND_DISPLAY=", "WAYLAND_SOCKET=",
                                                   "GDK_BACKEND=", "XDG_RUNTIME_DIR=", "HOME=",
                                                   "TMPDIR=",   "QV_REGISTRY_ROOT=", "XDG_CONFIG_HOME=",
                                                   "TERM="};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool drop = std::any_of(dropped.begin(), dropped.end(),
                                      [&](std::string_view prefix) { return text.starts_with(prefix); });
        if (!drop) environment.emplace_back(text);
    }
    environment.push_back("HOME=" + (scratch / "home").string());
    environment.push_back("TMPDIR=" + (scratch / "tmp").string());
    environment.push_back("QV_REGISTRY_ROOT=" + (scratch / "registry").string());
    environment.push_back("TERM=xterm-256color");
    return environment;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Kills every child this process still has (orphans of the rounds come to it
// as the subreaper) and reaps them.
void killAndReapChildren()
{
    for (;;) {
        std::ifstream list("/proc/self/task/" + std::to_string(::getpid()) + "/children");
        std::vector<pid_t> children;
        for (pid_t child = 0; list >> child;) children.push_back(child);
        if (children.empty()) break;
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// A program running in a pseudo-terminal of its own, in a process group of
// its own: the group is killed and the program reaped at the end.
class PtyProgram
{
public:
    PtyProgram(std::vector<std::string> arguments, std::vector<std::string> environment)
    {
        std::vector<char*> argv = pointersTo(arguments);
        std::vector<char*> envp = pointersTo(environment);
        winsize size{};
        size.ws_col = kColumns;
        size.ws_row = kRows;
        _pid = ::forkpty(&_master, nullptr, nullptr, &size);
        if (_pid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (_pid < 0) throw std::runtime_error("forkpty failed");
    }
    ~PtyProgram()
    {
        ::kill(-_pid, SIGKILL);  // forkpty made the program a session and group leader
        ::waitpid(_pid, nullptr, 0);
        ::close(_master);
        killAndReapChildren();
    }
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t pid() const { return _pid; }

    // Reads the program's output until done answers true for it, or until
    // `quiet` passes without output once done has answered true when quiet is
    // given; throws after kPageTimeout.
    const std::string& readUntil(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds quiet = std::chrono::milliseconds::zero())
    {
        const auto deadline = Clock::now() + kPageTimeout;
        bool reached = false;
        for (;;) {
            if (!reached && done(_output)) {
                reached = true;
                if (quiet.count() == 0) return _output;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) throw std::runtime_error("no page within the time limit:\n" + _output);
            pollfd master{_master, POLLIN, 0};
            const int ready = ::poll(&master, 1, static_cast<int>((reached ? std::min(left, quiet) : left).count()));
            if (ready == 0 && reached) return _output;
            if (ready <= 0) continue;
            char buffer[16384];
            const ssize_t got = ::read(_master, buffer, sizeof buffer);
            if (got <= 0) throw std::runtime_error("the program ended before its page:\n" + _output);
            _output.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t _pid = -1;
    int _master = -1;
    std::string _output;
};

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"), or 0.
long statusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

// The processor time that all threads of the process have used so far, in
// milliseconds (the first field of /proc/<pid>/task/<tid>/schedstat: ns).
double cpuMilliseconds(pid_t pid)
{
    double nanoseconds = 0;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double running = 0;
        if (schedstat >> running) nanoseconds += running;
    }
    return nanoseconds / 1e6;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(const std::vector<double>& values)
{
    return {qvbench::median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

// The program's output until the marker: the bytes of the page as drawn.
std::string pageUntil(const std::string& output, const std::string& marker)
{
    const std::size_t at = output.find(marker);
    return at == std::string::npos ? output : output.substr(0, at + marker.size());
}

}  // namespace

// Answers 0; throws when a program does not draw its page.
static int compareFirstPages(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 21;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const ScratchFolder scratch;
    const std::vector<std::string> environment = childEnvironment(scratch.path());
    const std::vector<std::string> wizard = {argc > 2 ? argv[2] : QV_COMPARE_WIZARD, "PageSet=Aero"};

    // The page as the wizard draws it, once it has gone quiet after the welcome text.
    std::string page;
    {
        PtyProgram reference(wizard, environment);
        page = reference.readUntil([](const std::string& output) { return output.find(kWelcomeText) != std::string::npos; },
                                   kQuietAfterPage);
    }
    // The page's last bytes, first seen where the page ends.
    std::string marker = page.substr(page.size() - std::min(kMarkerBytes, page.size()));
    while (marker.size() < page.size() && page.find(marker) + marker.size() != page.size())
        marker = page.substr(page.size() - std::min(page.size(), marker.size() * 2));
    const fs::path pageFile = scratch.path() / "page.bin";
    std::ofstream(pageFile, std::ios::binary) << page;
    const std::vector<std::string> peer = {QV_COMPARE_PEER, pageFile.string()};

    const std::string loadBefore = loadAverage();
    std::vector<double> wizardTimes, peerTimes, rssMegabytes, hwmMegabytes, wizardCpu, peerCpu;
    int differentPages = 0;
    const auto timeToPage = [&](const std::vector<std::string>& program, bool isWizard) {
        const auto start = Clock::now();
        PtyProgram running(program, environment);
        const std::string& output =
            running.readUntil([&](const std::string& output) { return output.find(marker) != std::string::npos; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        (isWizard ? wizardCpu : peerCpu).push_back(cpuMilliseconds(running.pid()));
        if (isWizard) {
            rssMegabytes.push_back(static_cast<double>(statusKilobytes(running.pid(), "VmRSS")) / 1024);
            hwmMegabytes.push_back(static_cast<double>(statusKilobytes(running.pid(), "VmHWM")) / 1024);
        }
        if (pageUntil(output, marker) != page) ++differentPages;
        (isWizard ? wizardTimes : peerTimes).push_back(seconds);
        return seconds;
    };
    const qvbench::SideBySideResult result = qvbench::compareSelfTimed(
        "Wizard's first page in a terminal", [&] { return timeToPage(wizard, true); },
        [&] { return timeToPage(peer, false); }, rounds);
    qvbench::printRow(result, "raw-mode page");

    // The rounds' own ratios (the first run of each side is untimed).
    std::vector<double> ratios;
    for (std::size_t round = 1; round < wizardTimes.size(); ++round) ratios.push_back(wizardTimes[round] / peerTimes[round]);
    const Spread ratio = spreadOf(ratios);
    const Spread rss = spreadOf(rssMegabytes);
    const Spread hwm = spreadOf(hwmMegabytes);
    const Spread cpu = spreadOf(wizardCpu);
    const Spread peerCpuSpread = spreadOf(peerCpu);
    std::printf("%-44s %.2fx .. %.2fx over %zu rounds; load %s -> %s\n", "  ratio low .. high", ratio.low, ratio.high,
                ratios.size(), loadBefore.c_str(), loadAverage().c_str());
    std::printf("%-44s VmRSS %.1f MB (%.1f .. %.1f)  VmHWM %.1f MB (%.1f .. %.1f)\n", "  wizard memory at the page",
                rss.median, rss.low, rss.high, hwm.median, hwm.low, hwm.high);
    std::printf("%-44s wizard %.1f ms (%.1f .. %.1f), raw-mode page %.1f ms (%.1f .. %.1f)\n",
                "  processor time by the page, all threads", cpu.median, cpu.low, cpu.high, peerCpuSpread.median,
                peerCpuSpread.low, peerCpuSpread.high);
    if (differentPages != 0)
        std::printf("%-44s %d runs drew other bytes before the page's end than the first run\n", "  warning",
                    differentPages);
    return 0;
}

int main(int argc, char** argv)
{
    // An exception unwinds the rounds' programs and the scratch folder first.
    try {
        return compareFirstPages(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qv_compare_FirstPage: %s\n", error.what());
        return 1;
    }
}
