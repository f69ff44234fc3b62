/*
 * Starts a program with posix_spawn in a new process group, with stdin on /dev/null and stdout
 * sent to a file or a pipe. running reaps the child with a non-blocking waitpid and caches its
 * status, and waitForExit, signal and stop all rely on that. readOutputLine keeps unread pipe
 * bytes across calls. stop marks the object stopped before it signals anything.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qvtest {

namespace {

// Between checks of a process that has no descriptor to wait on.
constexpr std::chrono::milliseconds kReapPollInterval{10};

// Drops each inherited entry whose name matches an addition, then appends the additions in order.
// Example: with PATH=/bin and HOME=/h inherited and HOME=/t added, the result is PATH=/bin,
// HOME=/t.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& addition : additions) {
            replaced = replaced || addition.substr(0, addition.find('=')) == name;
        }
        if (!replaced) {
            merged.emplace_back(text);
        }
    }
    merged.insert(merged.end(), additions.begin(), additions.end());
    return merged;
}

// The pointers refer into texts, so texts must stay alive and unresized until posix_spawn has used
// them. The trailing null ends the argv or envp array.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, ChildProcessOptions options)
{
    if (arguments.empty()) {
        throw std::invalid_argument("ChildProcess needs a program");
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    int outputEnds[2] = {-1, -1};
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.output) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Duplicating 1 onto 2 after the open makes stderr share the file with stdout.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        // Both pipe ends are close-on-exec, so only the dup2 copy on fd 1 stays open in the child.
        if (pipe2(outputEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed for a child's output");
        }
        posix_spawn_file_actions_adddup2(&actions, outputEnds[1], STDOUT_FILENO);
    }

    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGTERM, SIGINT, SIGPIPE, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, number);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Group 0 makes the child lead a new group whose id is its pid. That is what lets -_pid
    // address the whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> environment = mergedEnvironment(options.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    const int error = posix_spawn(&_pid, arguments[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its write end so that reads reach end of file once every holder of the
    // child's stdout has closed it.
    if (outputEnds[1] >= 0) {
        close(outputEnds[1]);
    }
    if (error != 0) {
        if (outputEnds[0] >= 0) {
            close(outputEnds[0]);
        }
        _pid = -1;
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    _outputPipe = outputEnds[0];
}

ChildProcess::~ChildProcess()
{
    stop();
    if (_outputPipe >= 0) {
        close(_outputPipe);
    }
}

bool ChildProcess::running()
{
    // Once a status is cached, no further waitpid is made. A waitpid error also reports the
    // process as not running, without a status.
    if (_pid < 0 || _status) {
        return false;
    }
    int status = 0;
    const pid_t result = waitpid(_pid, &status, WNOHANG);
    if (result == _pid) {
        _status = status;
        return false;
    }
    return result == 0;
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kReapPollInterval);
    }
    return true;
}

std::optional<std::string> ChildProcess::readOutputLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto newline = _outputBuffer.find('\n');
        if (newline != std::string::npos) {
            std::string line = _outputBuffer.substr(0, newline);
            _outputBuffer.erase(0, newline + 1);
            return line;
        }
        // Rounding up keeps a fraction of a millisecond from becoming 0, which would end the wait
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (_outputPipe < 0 || left.count() <= 0) {
            return std::nullopt;
        }
        pollfd watched{_outputPipe, POLLIN, 0};
        // A poll timeout or interruption loops back, recomputing the time left.
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[512];
        const ssize_t received = read(_outputPipe, buffer, sizeof buffer);
        // End of file returns nothing, and a final partial line without "\n" stays in the buffer.
        if (received <= 0) {
            if (received < 0 && errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        _outputBuffer.append(buffer, static_cast<std::size_t>(received));
    }
}

void ChildProcess::signal(int signalNumber)
{
    // Nothing is sent after stop or after reaping, so a pid number the system has reused is never
    // signalled.
    if (!_stopped && running()) {
        kill(_pid, signalNumber);
    }
}

bool ChildProcess::groupAlive() const
{
    // The group's id is the child's pid, which the kernel does not hand out
    // again while the group has members.
    return _pid > 0 && kill(-_pid, 0) == 0;
}

void ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (_pid < 0 || _stopped) {
        return;
    }
    // Setting the flag first makes repeated calls return at once. The child alone gets SIGTERM.
    // Only if it outlasts grace do the group and the child get SIGKILL, followed by another wait,
    // so a full stop can take up to three times grace.
    _stopped = true;
    if (running()) {
        kill(_pid, SIGTERM);
        if (!waitForExit(grace)) {
            kill(-_pid, SIGKILL);
            kill(_pid, SIGKILL);
            waitForExit(grace);
        }
    }
    if (groupAlive()) {
        kill(-_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (groupAlive() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kReapPollInterval);
        }
        if (groupAlive()) {
            kill(-_pid, SIGKILL);
        }
    }
}

}  // namespace qvtest
