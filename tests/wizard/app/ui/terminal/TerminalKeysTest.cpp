// The keys a terminal's user tries first, on the test sheet in tmux: Ctrl-C
// and Ctrl-\ cancel as Esc does (the sheet, or the dialog on top), and Ctrl-Z
// suspends the program with the terminal put back, under a shell with job
// control, until "fg" brings the page back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/TemporaryFolder.h"
#include "tests/wizard/app/ui/terminal/TmuxServer.h"

namespace terminal_walk_test {

using namespace std::chrono_literals;

// The script's last line says "walk-done"; its text (which a typed command line
// shows) does not, so the wait ends only once the script wrote "after".
std::string sheetScript(const std::filesystem::path& dir)
{
    return "stty -g > " + (dir / "before").string() + "; timeout --foreground 60 env -u DISPLAY -u WAYLAND_DISPLAY " +
           QV_TERMINAL_SHEET + " aero " + (dir / "result").string() + "; stty -g > " + (dir / "after").string() +
           "; echo walk-\"done\"";
}

TEST(TerminalKeysTest, CtrlCAndCtrlBackslashCancelTheSheetOrTheDialogOnTop)
{
    const struct {
        const char* key;
        bool inDialog;
        const char* result;
    } cases[] = {
        {"C-c", false, "cancelled none 2000\n"},
        {"C-\\", false, "cancelled none 2000\n"},
        {"C-c", true, "cancelled 2: 2000\n"},
        {"C-\\", true, "cancelled 2: 2000\n"},
    };
    for (const auto& [key, inDialog, result] : cases) {
        SCOPED_TRACE(std::string(key) + (inDialog ? " in the dialog" : " on the page"));
        qvtest::TemporaryFolder folder;
        const std::filesystem::path dir = folder.path();
        TmuxServer tmux(dir);
        tmux.run({"new-session", "-d", "-s", "walk", "-x", "100", "-y", "40", sheetScript(dir) + "; sleep 20"});
        tmux.waitFor({"> [ ] Remember the choice", "Esc/Ctrl-C: cancel"});
        if (inDialog) {
            tmux.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Enter"});
            tmux.waitFor({"Sign in"});
            tmux.keys({"Tab", "Tab", "Enter"});
            tmux.waitFor({"+--- dialog ---"});
            tmux.keys({key});
            const std::string screen = tmux.waitFor({"Sign in"});
            for (int attempt = 0; attempt < 100 && tmux.capture().find("dialog") != std::string::npos; ++attempt) {
                std::this_thread::sleep_for(50ms);
            }
            EXPECT_EQ(tmux.capture().find("dialog"), std::string::npos) << screen;
            tmux.keys({"Escape"});
        } else {
            tmux.keys({key});
        }
        tmux.waitFor({"walk-done"});
        EXPECT_EQ(readFile(dir / "result"), result);
        EXPECT_EQ(readFile(dir / "after"), readFile(dir / "before"));
    }
}

TEST(TerminalKeysTest, CtrlZSuspendsWithTheTerminalPutBackAndFgRedraws)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    TmuxServer tmux(dir);
    // An interactive shell of its own: job control, and a prompt that says when it has the terminal.
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "100", "-y", "40",
              "env PS1='ready> ' bash --norc --noprofile -i"});
    tmux.waitFor({"ready>"});
    // One job: the whole script stops and continues with the program.
    tmux.keys({"-l", "sh -c '" + sheetScript(dir) + "'"});
    tmux.keys({"Enter"});
    tmux.waitFor({"> [ ] Remember the choice", "Ctrl-Z: suspend"});
    tmux.keys({"Space"});
    tmux.waitFor({"[x] Remember the choice"});

    tmux.keys({"C-z"});
    tmux.waitFor({"Stopped"});
    tmux.keys({"-l", "stty -g > " + (dir / "suspended").string()});
    tmux.keys({"Enter"});
    tmux.keys({"-l", "fg"});
    tmux.keys({"Enter"});
    // The page comes back as it was left.
    tmux.waitFor({"[x] Remember the choice", "[ Next > ]"});
    tmux.keys({"Escape"});
    tmux.waitFor({"walk-done"});
    EXPECT_EQ(readFile(dir / "result"), "cancelled none 2000\n");
    const std::string before = readFile(dir / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(readFile(dir / "suspended"), before);
    EXPECT_EQ(readFile(dir / "after"), before);
}

}  // namespace terminal_walk_test
