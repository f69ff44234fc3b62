#pragma once
// What every proxy launcher of ProxyPeers.h does the same way: a fresh
// temporary folder for the configuration and the logs, a port picked free on
// the chosen loopback address and written into the configuration, the
// program started (ChildProcess) and waited for until the port accepts, and a
// bounded stop that removes the folder.
//
// The proxy runs under coreutils' timeout, so that it ends by itself after
// kProxyMaximumLifetime even when its test dies without stopping it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"

namespace qvtest {

inline constexpr std::chrono::seconds kProxyMaximumLifetime{600};

// The program to start, once its configuration is written.
struct ProxyLaunch {
    std::vector<std::string> arguments;   // arguments[0]: the program's absolute path
    std::vector<std::string> environment;  // "NAME=value" for the proxy and its helpers
    // Run by stop() once the proxy and its helpers have ended, for what they
    // leave outside the folder.
    std::function<void()> afterStop = {};
};

class ProxyProcess {
public:
    // Writes the configuration into folder for port and says what to start.
    using Configure = std::function<ProxyLaunch(const std::filesystem::path& folder, std::uint16_t port)>;

    // name: for messages ("squid").
    explicit ProxyProcess(std::string name);
    // stop(); first, when the running test has failed, the logs to stderr.
    ~ProxyProcess();

    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;

    // Stops what runs, then starts afresh on address. Returns once address:port
    // accepts TCP connections. A proxy that ends before (or does not accept
    // within timeout) is stopped and start throws std::runtime_error carrying
    // its logs (every "*.log" file of its folder); one that says its port is
    // in use is started again on another port, up to three times.
    void start(const std::string& address, std::chrono::milliseconds timeout, const Configure& configure);
    // Ends the process and its helpers (bounded, SIGKILL after a grace
    // period), removes the folder and runs the launch's afterStop.
    // Idempotent; the destructor runs it.
    void stop();

    bool running() const;
    // The process started (also the id of its process group); -1 when stopped.
    pid_t pid() const { return _process ? _process->pid() : -1; }
    std::uint16_t port() const { return _port; }
    // The folder of the running proxy (empty when stopped).
    std::filesystem::path folder() const;
    // The tails of the "*.log" files of the folder, each under its name.
    std::string logs() const;

private:
    enum class Attempt { eAccepting, ePortInUse };
    Attempt startOnce(const std::string& address, std::chrono::milliseconds timeout, const Configure& configure);

    std::string _name;
    std::unique_ptr<TemporaryFolder> _folder;
    std::unique_ptr<ChildProcess> _process;
    std::function<void()> _afterStop;
    std::uint16_t _port = 0;
};

// Gives the folder and everything in it to user (root only; a normal user
// keeps its own files): proxies that drop root privileges read their
// configuration and write their logs as that user.
void giveToUser(const std::filesystem::path& folder, const std::string& user);

// Writes text into a file (replacing it); throws std::runtime_error on failure.
void writeTextFile(const std::filesystem::path& file, const std::string& text);

}  // namespace qvtest
