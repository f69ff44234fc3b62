/*
 * Runs a test body in a forked child that first enters new network and mount namespaces, mounts
 * its own sysfs and brings loopback up. The child reports through the write end of a pipe by
 * NamespaceReport::line, and the parent reads until end of file, reaps the child and splits the
 * bytes into lines. A skip is signalled by exit code 77 together with a first line starting "skip:
 * ". runIp is meant for the child, to run iproute2 without a shell.
 */
#include "tests/support/NetworkNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

extern char** environ;

namespace qvtest {

namespace {

// A skip needs this code and the prefixed first line; a body returning 77 without that line counts
// as a normal run.
constexpr int kSkipExitCode = 77;
// Bound set by alarm in the child: SIGALRM ends it, and the parent then reports exitCode -1.
constexpr unsigned kChildLifetimeSeconds = 60;
constexpr const char* kSkipPrefix = "skip: ";

// The first executable of these fixed paths, or null when none is; runIp then reports the command
// as not started.
const char* ipProgram()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return nullptr;
}

// What the child does before the body: an answer other than empty is why it cannot.
std::string enterNamespaces()
{
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return std::string("cannot make network and mount namespaces (needs root): ") + std::strerror(errno);
    }
    // Making "/" recursively private first keeps the new /sys mount from propagating into the
    // machine's mount namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        return std::string("cannot mount a sysfs of the namespace: ") + std::strerror(errno);
    }
    if (ipProgram() == nullptr) return "iproute2 (ip) is not installed: run scripts/deps";
    return {};
}

}  // namespace

// Line breaks become spaces so that each call arrives as exactly one line for the parent's
// getline; short writes are continued, and any other write error drops the rest of the line.
void NamespaceReport::line(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    text += '\n';
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(_descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

NamespaceRun runInNetworkNamespace(const std::function<int(NamespaceReport& report)>& body)
{
    NamespaceRun run;
    int channel[2] = {-1, -1};
    // Close-on-exec keeps programs the child starts from holding the write end, which would stop
    // the parent's read loop from seeing end of file.
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        run.skipReason = "cannot make a pipe";
        return run;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        run.skipReason = "cannot fork";
        return run;
    }
    if (child == 0) {
        ::close(channel[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::alarm(kChildLifetimeSeconds);
        NamespaceReport report(channel[1]);
        const std::string cannot = enterNamespaces();
        if (!cannot.empty()) {
            report.line(kSkipPrefix + cannot);
            ::_exit(kSkipExitCode);
        }
        runIp({"link", "set", "lo", "up"}, report);
        // _exit: the test process's buffers and exit handlers are not the child's to run.
        ::_exit(body(report));
    }

    ::close(channel[1]);
    // The parent's write end is closed, so read returns 0 once the child and everything sharing
    // its write end have closed it.
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
    // Example: exit 77 with first line "skip: cannot fork..." gives skipReason "cannot fork..."
    // and no lines.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSkipExitCode && !run.lines.empty() &&
        run.lines.front().starts_with(kSkipPrefix)) {
        run.skipReason = run.lines.front().substr(std::strlen(kSkipPrefix));
        run.lines.clear();
        return run;
    }
    run.ran = true;
    // A child killed by a signal, such as the alarm, has no exit code, hence -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool runIp(std::initializer_list<std::string> arguments, NamespaceReport& report)
{
    const char* program = ipProgram();
    std::vector<std::string> words{"ip"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, which must outlive the spawn and wait below.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // ENOENT stands in for a failed spawn when no ip program exists, so the report says "(not
    // started)".
    const int spawned = program != nullptr ? ::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) : ENOENT;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;

    std::string command;
    for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
    // status is the raw wait status, not the exit code: ip exiting with 2 is reported as "status
    // 512".
    report.line("failed: " + command + (spawned != 0 ? " (not started)" : " (status " + std::to_string(status) + ")"));
    return false;
}

}  // namespace qvtest
