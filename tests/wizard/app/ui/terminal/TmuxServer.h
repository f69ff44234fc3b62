#pragma once
// A tmux server on a socket of the test's own, for the tests that drive a
// program in a terminal: commands, the pane's text, waiting for texts, keys.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace terminal_walk_test {

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// The wizard's main log below the folder ("KVLWizard_00.log"; the report
// folder's copy is "KVLWizard.log"); empty when there is none.
std::string wizardLog(const std::filesystem::path& folder);

// One tmux server, killed at the end. Should the test itself be killed, the
// pane's program ends within its "timeout" and the server with its last
// session a little later.
class TmuxServer
{
public:
    explicit TmuxServer(const std::filesystem::path& folder);
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // Runs one tmux command; its output.
    std::string run(std::vector<std::string> arguments);
    // The text of the session "walk".
    std::string capture();
    // Waits up to limit for the screen to hold every text; the last screen.
    std::string waitFor(const std::vector<std::string>& texts, std::chrono::seconds limit = std::chrono::seconds(10));
    // send-keys to the session "walk".
    void keys(std::vector<std::string> names);
    // Presses Tab until the screen shows the text (a focus mark such as
    // ">[ Finish ]"), at most moves times; the last screen. Each Tab's own
    // screen is judged, not one from before it.
    std::string tabUntil(const std::string& text, int moves = 8);

private:
    static inline int _made = 0;
    std::filesystem::path _folder;
    std::string _socket;
};

}  // namespace terminal_walk_test
