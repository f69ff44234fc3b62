/*
 * Drives a tmux server on a socket of its own and reads its output back through a file in the
 * test's folder. Each run starts one tmux client, waits up to ten seconds for it and returns what
 * it wrote. capture, keys and tabUntil all go through run, and the destructor's kill-server ends
 * the server.
 */
#include "tests/wizard/app/ui/terminal/TmuxServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace terminal_walk_test {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string wizardLog(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == "KVLWizard_00.log") return readFile(entry.path());
    }
    return {};
}

// The socket name joins the process id with a count of servers made, so servers in one process, or
// in parallel test processes, get distinct sockets.
TmuxServer::TmuxServer(const std::filesystem::path& folder)
    : _folder(folder), _socket("qv-ui-walk-" + std::to_string(::getpid()) + "-" + std::to_string(++_made))
{
}

TmuxServer::~TmuxServer()
{
    run({"kill-server"});
}

std::string TmuxServer::run(std::vector<std::string> arguments)
{
    // "-L" comes before the command, so every command reaches this server and not the default one.
    arguments.insert(arguments.begin(), {"/usr/bin/tmux", "-L", _socket});
    const std::filesystem::path output = _folder / "tmux-output.txt";
    qvtest::ChildProcess tmux(arguments, {.output = output, .environment = {}});
    EXPECT_TRUE(tmux.waitForExit(10s));
    return readFile(output);
}

std::string TmuxServer::capture()
{
    return run({"capture-pane", "-p", "-t", "walk"});
}

std::string TmuxServer::waitFor(const std::vector<std::string>& texts, std::chrono::seconds limit)
{
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 50 ms: the default 10 s limit allows about 200 captures before the failure is
    // recorded.
    while (std::chrono::steady_clock::now() < deadline) {
        screen = capture();
        bool all = true;
        for (const std::string& text : texts) all = all && screen.find(text) != std::string::npos;
        if (all) return screen;
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "screen never showed all of the texts; last screen:\n" << screen;
    return screen;
}

void TmuxServer::keys(std::vector<std::string> names)
{
    names.insert(names.begin(), {"send-keys", "-t", "walk"});
    run(names);
}

std::string TmuxServer::tabUntil(const std::string& text, int moves)
{
    std::string screen = capture();
    for (int move = 0; move < moves && screen.find(text) == std::string::npos; ++move) {
        keys({"Tab"});
        const std::string before = screen;
        // Waits up to 200 × 50 ms = 10 s for a changed screen, so the next check judges the screen
        // this Tab drew.
        for (int turn = 0; turn < 200 && screen == before; ++turn) {
            std::this_thread::sleep_for(50ms);
            screen = capture();
        }
    }
    return screen;
}

}  // namespace terminal_walk_test
