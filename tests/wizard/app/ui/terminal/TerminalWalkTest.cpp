// The test sheet in the terminal backend, driven through tmux on a server of
// the test's own: what each page shows, the keys, a password that never
// shows, a posted progress message, and the terminal's settings put back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"

namespace terminal_walk_test {

using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One tmux server on a socket of this test, killed at the end. Should the
// test itself be killed, the pane's program ends within 60 s and the server
// with its last session a little later.
class TmuxServer
{
public:
    explicit TmuxServer(const std::filesystem::path& folder)
        : _folder(folder), _socket("qv-ui-walk-" + std::to_string(::getpid()) + "-" + std::to_string(++_made))
    {
    }
    ~TmuxServer() { run({"kill-server"}); }

    // Runs one tmux command; its output.
    std::string run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {"/usr/bin/tmux", "-L", _socket});
        const std::filesystem::path output = _folder / "tmux-output.txt";
        qvtest::ChildProcess tmux(arguments, {.output = output, .environment = {}});
        EXPECT_TRUE(tmux.waitForExit(10s));
        return readFile(output);
    }

    std::string capture() { return run({"capture-pane", "-p", "-t", "walk"}); }

    // Waits up to 10 s for the screen to hold every text; the last screen.
    std::string waitFor(const std::vector<std::string>& texts)
    {
        std::string screen;
        for (int attempt = 0; attempt < 200; ++attempt) {
            screen = capture();
            bool all = true;
            for (const std::string& text : texts) all = all && screen.find(text) != std::string::npos;
            if (all) return screen;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "screen never showed all of the texts; last screen:\n" << screen;
        return screen;
    }

    void keys(std::vector<std::string> names)
    {
        names.insert(names.begin(), {"send-keys", "-t", "walk"});
        run(names);
    }

private:
    static inline int _made = 0;
    std::filesystem::path _folder;
    std::string _socket;
};

TEST(TerminalWalkTest, TheSheetRunsOnTheKeyboardAndPutsTheTerminalBack)
{
    for (const char* style : {"aero", "wizard97"}) {
        SCOPED_TRACE(style);
        const bool aero = std::string(style) == "aero";
        qvtest::TemporaryFolder folder;
        const std::filesystem::path dir = folder.path();
        const std::string script = "stty -g > " + (dir / "before").string() + "; timeout --foreground 60 env -u DISPLAY -u WAYLAND_DISPLAY " +
                                   QV_TERMINAL_SHEET + " " + style + " " + (dir / "result").string() +
                                   "; stty -g > " + (dir / "after").string() + "; echo walk-done; sleep 20";
        TmuxServer tmux(dir);
        tmux.run({"new-session", "-d", "-s", "walk", "-x", "100", "-y", "40", script});

        // The first page: caption, every control with its state, the buttons.
        std::string screen = tmux.waitFor({"=== Test Wizard ===", "** Welcome to the test **", "> [ ] Remember the choice",
                                           "(*) First way", "( ) Second way", "-> Advanced Mode",
                                           "Choose the settings yourself.", "Read the <help pages>.", "(!)",
                                           "( < Back : disabled )", "[ Next > ]", "[ Cancel ]"});
        EXPECT_EQ(screen.find("Finish") == std::string::npos, aero) << screen;
        EXPECT_EQ(screen.find("&"), std::string::npos);

        tmux.keys({"Space", "Tab", "Tab", "Space"});
        screen = tmux.waitFor({"[x] Remember the choice", "(*) Second way", "( ) First way"});
        tmux.keys({"Tab", "Tab", "Tab"});
        tmux.waitFor({">[ Next > ]"});
        tmux.keys({"Enter"});

        // The entry page: header, edits, a password that never shows, a dialog.
        tmux.waitFor({"Sign in", "  Give a name and a password.", "-- Sign in --", "[ < Back ]"});
        tmux.keys({"-l", "anna"});
        tmux.keys({"Tab"});
        tmux.keys({"-l", "s3cret"});
        tmux.keys({"Tab", "Enter"});
        screen = tmux.waitFor({"[anna_]", "+--- dialog ---"});
        EXPECT_EQ(screen.find("s3cret"), std::string::npos);
        EXPECT_EQ(screen.find("s3c"), std::string::npos);
        tmux.keys({"-l", "yes"});
        tmux.keys({"Enter"});
        screen = tmux.waitFor({"[anna_]"});
        for (int attempt = 0; attempt < 100 && screen.find("dialog") != std::string::npos; ++attempt) {
            std::this_thread::sleep_for(50ms);
            screen = tmux.capture();
        }
        EXPECT_EQ(screen.find("dialog"), std::string::npos) << screen;
        tmux.keys({"BTab", "BTab", "Enter"});

        // The progress page: the posted message redrew it; the list takes the arrows.
        tmux.waitFor({"Testing", "] 42 / 100", "  Step", "  Find the proxy"});
        tmux.keys({"Down", "Down"});
        tmux.waitFor({"* Test the connection", "  Find the proxy"});

        tmux.keys({"Escape"});
        tmux.waitFor({"walk-done"});
        EXPECT_EQ(readFile(dir / "result"), "cancelled 1:yes 2000\n");
        const std::string before = readFile(dir / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(readFile(dir / "after"), before);
    }
}

TEST(TerminalWalkTest, ACrashPutsTheTerminalBackToo)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    // Under AddressSanitizer the fault must reach our handler, not the sanitizer's.
    const std::string script = "stty -g > " + (dir / "before").string() +
                               "; timeout --foreground 60 env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=handle_segv=0:detect_leaks=0 " +
                               QV_TERMINAL_SHEET + " aero " + (dir / "result").string() + " crash; stty -g > " +
                               (dir / "after").string() + "; echo walk-done; sleep 20";
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "100", "-y", "40", script});
    tmux.waitFor({"> [ ] Remember the choice"});
    tmux.keys({"Space"});
    tmux.waitFor({"walk-done"});
    EXPECT_FALSE(std::filesystem::exists(dir / "result"));
    const std::string before = readFile(dir / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(readFile(dir / "after"), before);
}


// The wizard program itself in a terminal without a display: its welcome page,
// a link to the settings page on the keyboard, and Cancel, which ends it with
// status 0. (No run: a detection would reach the product's real servers.)
TEST(TerminalWalkTest, TheWizardShowsItsPagesInTheTerminalAndEndsWithStatus0OnCancel)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "tmp");
    std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << (dir / "opened").string() << "'\n";
    std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    const std::string script = "timeout --foreground 60 env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + (dir / "tmp").string() +
                               " QV_REGISTRY_ROOT=" + (dir / "registry").string() + " PATH=" + (dir / "bin").string() +
                               ":$PATH " + QV_WIZARD_PROGRAM + " PageSet=Aero; echo \"status=$?\" > " +
                               (dir / "status").string() + "; echo walk-done; sleep 20";
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "120", "-y", "40", script});

    tmux.waitFor({"=== Tessarin Connection Wizard ===", "Welcome to the Tessarin Connection Wizard",
                  "-> Run the Connection Wizard", "-> Configure advanced settings for the Connection Wizard",
                  "[ Cancel ]"});
    tmux.keys({"Tab", "Tab", "Enter"});
    tmux.waitFor({"Configuration", "  Configure Connection Wizard Parameters", "Enable WPAD", "[ < Back ]"});
    tmux.keys({"Escape"});
    tmux.waitFor({"walk-done"});
    EXPECT_EQ(readFile(dir / "status"), "status=0\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "opened"));
}

}  // namespace terminal_walk_test
