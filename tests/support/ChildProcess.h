#pragma once
// A program that a test starts (the proxies, the gateway peer's program
// form), from an argument list and never through a shell, in a process group
// of its own, and that the test stops for sure:
//
//   qvtest::ChildProcess squid({"/usr/sbin/squid", "-N", "-f", config}, {.output = folder / "output.log"});
//   ...
//   squid.stop();  // or the destructor
//
// Only this process and its own group (the child and what it started, such as
// squid's helpers or dante's workers) are ever signalled.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct ChildProcessOptions {
    // Set: stdout and stderr go to this file (created or truncated). Unset:
    // stdout goes to a pipe read with readOutputLine(); stderr is inherited.
    std::optional<std::filesystem::path> output;
    // "NAME=value" entries added to (or replacing in) this process's environment.
    std::vector<std::string> environment;
};

class ChildProcess {
public:
    // Starts arguments[0] (an absolute path) with the arguments, stdin from
    // /dev/null, default signal handling and an empty signal mask. Throws
    // std::runtime_error when it cannot be started.
    ChildProcess(std::vector<std::string> arguments, ChildProcessOptions options = {});
    // stop().
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return _pid; }

    // True while the process has not ended (it is reaped when it has).
    bool running();
    // The waitpid status once the process has ended and been reaped.
    std::optional<int> exitStatus() const { return _status; }
    // Waits up to timeout for the process to end by itself; true when it did.
    bool waitForExit(std::chrono::milliseconds timeout);

    // One line of the child's stdout (without "\n"), waiting up to timeout;
    // nothing at end of output or timeout. Only without options.output.
    std::optional<std::string> readOutputLine(std::chrono::milliseconds timeout);

    // Sends signal to the process (only while it has not been reaped).
    void signal(int signalNumber);

    // Ends the process: SIGTERM, up to grace for it to exit, then SIGKILL to
    // the process and its group; reaps it. Then gives what is left of its
    // group (children that outlived it) up to grace after a SIGTERM, and
    // SIGKILLs those too. Idempotent.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    bool groupAlive() const;

    pid_t _pid = -1;
    std::optional<int> _status;
    bool _stopped = false;  // nothing is signalled after stop()
    int _outputPipe = -1;
    std::string _outputBuffer;
};

}  // namespace qvtest
