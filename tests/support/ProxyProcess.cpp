/*
 * Runs a proxy under coreutils' timeout in a fresh temporary folder and waits until its port
 * accepts. start repeats startOnce, which stops any earlier run, creates the folder, picks a port,
 * lets the caller's configure write files, and starts the child. It then polls until the proxy
 * exits or accepts. stop ends the child, removes the folder and runs afterStop, in that order.
 * giveToUser and writeTextFile are the file helpers the launchers call.
 */
#include "tests/support/ProxyProcess.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tests/support/LoopbackEndpoint.h"

namespace qvtest {

namespace {

constexpr int kPortAttempts = 3;
constexpr const char* kTimeoutProgram = "/usr/bin/timeout";
constexpr std::size_t kLogTail = 4096;
// Between two connection attempts while a proxy starts.
constexpr std::chrono::milliseconds kAcceptPollInterval{20};

bool accepts(const std::string& address, std::uint16_t port)
{
    const LoopbackEndpoint endpoint(address, port);
    // SOCK_CLOEXEC keeps this probe socket from being inherited by a child started at the same
    // time.
    const int descriptor = socket(endpoint.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    // A blocking connect that succeeds means the proxy is listening; the socket is closed in both
    // cases.
    const bool connected = connect(descriptor, endpoint.get(), endpoint.length) == 0;
    close(descriptor);
    return connected;
}

std::string lowered(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

void giveToUser(const std::filesystem::path& folder, const std::string& user)
{
    // Without root the files cannot be given away, and a proxy running as the test's own user
    // already owns them.
    if (geteuid() != 0) {
        return;
    }
    const passwd* entry = getpwnam(user.c_str());
    if (entry == nullptr) {
        throw std::runtime_error("no user \"" + user + "\" to run the proxy as");
    }
    const auto owner = [&](const std::filesystem::path& path) {
        // lchown acts on a symbolic link itself, not on what it points to.
        if (lchown(path.c_str(), entry->pw_uid, entry->pw_gid) != 0) {
            throw std::runtime_error("cannot give " + path.string() + " to " + user);
        }
    };
    owner(folder);
    // The folder itself is handled first, because the recursive iterator yields only what is
    // inside it.
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        owner(item.path());
    }
}

void writeTextFile(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << text;
    stream.close();
    // Checked after close, so a failure while flushing buffered text is caught as well.
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

ProxyProcess::ProxyProcess(std::string name) : _name(std::move(name)) {}

ProxyProcess::~ProxyProcess()
{
    // The logs go with the folder: a test that failed (or is ending by an
    // exception) shows them first.
    if (_folder && (::testing::Test::HasFailure() || std::uncaught_exceptions() > 0)) {
        std::cerr << _name << "'s logs at the end of a failed test:\n" << logs();
    }
    stop();
}

void ProxyProcess::start(const std::string& address, std::chrono::milliseconds timeout, const Configure& configure)
{
    for (int attempt = 1; attempt <= kPortAttempts; ++attempt) {
        // Only ePortInUse leads to another attempt; every other failure throws out of startOnce.
        if (startOnce(address, timeout, configure) == Attempt::eAccepting) {
            return;
        }
    }
    // The logs are read before stop, because stop removes the folder that holds them.
    const std::string log = logs();
    stop();
    throw std::runtime_error(_name + " found its port in use " + std::to_string(kPortAttempts) + " times:\n" + log);
}

ProxyProcess::Attempt ProxyProcess::startOnce(const std::string& address, std::chrono::milliseconds timeout,
                                              const Configure& configure)
{
    // Stopping first finishes the previous run's process, folder and afterStop before this attempt
    // replaces them.
    stop();
    _folder = std::make_unique<TemporaryFolder>();
    _port = pickFreePort(address);
    ProxyLaunch launch = configure(_folder->path(), _port);
    // Stored before the child starts, so a stop during the wait or a throw still runs the cleanup.
    _afterStop = std::move(launch.afterStop);
    // timeout passes SIGTERM on to the proxy and ends with it.
    std::vector<std::string> arguments{kTimeoutProgram, "--kill-after=10",
                                       std::to_string(kProxyMaximumLifetime.count())};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    _process = std::make_unique<ChildProcess>(
        arguments, ChildProcessOptions{_folder->path() / "output.log", launch.environment});

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string failure;
    // Checks whether the proxy has exited before trying to connect, and the deadline only after
    // that, so a proxy that accepts right at the deadline still counts as started.
    while (failure.empty()) {
        if (!_process->running()) {
            // An exit whose logs mention "in use" in any letter case, such as "Address already in
            // use", is taken as the port being grabbed between picking and binding.
            if (lowered(logs()).find("in use") != std::string::npos) {
                return Attempt::ePortInUse;
            }
            failure = " ended while starting";
        } else if (accepts(address, _port)) {
            return Attempt::eAccepting;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            failure = " did not accept on " + address + " port " + std::to_string(_port) + " within " +
                      std::to_string(timeout.count()) + " ms";
        } else {
            std::this_thread::sleep_for(kAcceptPollInterval);
        }
    }
    const std::string log = logs();
    stop();
    throw std::runtime_error(_name + failure + ":\n" + log);
}

void ProxyProcess::stop()
{
    // The child ends before the folder goes, because the proxy writes its logs there.
    // std::exchange clears afterStop before it runs, so a repeated stop does not run it again.
    _process.reset();  // ChildProcess::stop(), bounded
    _folder.reset();
    if (const std::function<void()> afterStop = std::exchange(_afterStop, nullptr)) {
        afterStop();
    }
}

bool ProxyProcess::running() const
{
    return _process && _process->running();
}

std::filesystem::path ProxyProcess::folder() const
{
    return _folder ? _folder->path() : std::filesystem::path();
}

std::string ProxyProcess::logs() const
{
    if (!_folder) {
        return {};
    }
    std::ostringstream text;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(_folder->path(), ignored)) {
        if (item.path().extension() != ".log") {
            continue;
        }
        std::ifstream stream(item.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // For example, a 10000-byte log keeps only its last 4096 bytes, after "...".
        if (content.size() > kLogTail) {
            content = "..." + content.substr(content.size() - kLogTail);
        }
        text << "--- " << item.path().filename().string() << "\n" << content << "\n";
    }
    return text.str();
}

}  // namespace qvtest
