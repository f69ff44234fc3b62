// The wizard program in a terminal, in a network namespace of its own where
// none of its servers can be reached, as a new user meets it: the signals a
// terminal's user or system sends end it as a cancelled run, with the
// terminal's settings put back and the run's last log line written.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/wizard/app/ui/terminal/TmuxServer.h"

namespace terminal_walk_test {

using namespace std::chrono_literals;

// The script that runs the wizard in the pane: the terminal's settings before
// and after, the program's id, its exit status, then "walk-done".
std::string wizardScript(const std::filesystem::path& dir)
{
    return "stty -g > " + (dir / "before").string() + "; timeout --foreground 120 unshare --net sh -c '" +
           "/usr/sbin/ip link set lo up; echo $$ > " + (dir / "pid").string() + "; exec env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" +
           (dir / "tmp").string() + " QV_REGISTRY_ROOT=" + (dir / "registry").string() + " PATH=" +
           (dir / "bin").string() + ":$PATH " + QV_WIZARD_PROGRAM + " PageSet=Aero'; echo \"status=$?\" > " +
           (dir / "status").string() + "; stty -g > " + (dir / "after").string() + "; echo walk-done; sleep 20";
}

void prepareFolders(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "tmp");
    std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
}

TEST(TerminalProgramTest, EndingSignalsCancelTheWizardAndPutTheTerminalBack)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace of the program's own needs root";
    const struct {
        int signal;
        bool duringDetection;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto& [signal, duringDetection] : cases) {
        SCOPED_TRACE(std::string(::strsignal(signal)) + (duringDetection ? " during a detection" : " on the welcome page"));
        qvtest::TemporaryFolder folder;
        const std::filesystem::path dir = folder.path();
        prepareFolders(dir);
        TmuxServer tmux(dir);
        tmux.run({"new-session", "-d", "-s", "walk", "-x", "120", "-y", "40", wizardScript(dir)});

        tmux.waitFor({"Welcome to the Tessarin Connection Wizard", "-> Run the Connection Wizard"});
        if (duringDetection) {
            tmux.keys({"Enter"});
            tmux.waitFor({"+--- dialog ---", "[ OK ]"});
            tmux.keys({"Enter"});
            tmux.waitFor({"Detecting and Verifying Connections"});
        }
        const pid_t wizard = std::stoi(readFile(dir / "pid"));
        ASSERT_EQ(::kill(wizard, signal), 0);
        const std::string screen = tmux.waitFor({"walk-done"}, 60s);
        EXPECT_EQ(readFile(dir / "status"), "status=0\n") << screen;
        const std::string before = readFile(dir / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(readFile(dir / "after"), before);
        EXPECT_NE(wizardLog(dir / "tmp").find("Application run finished"), std::string::npos)
            << wizardLog(dir / "tmp");
    }
}

// The report zip below the folder: the one in an "rpt" folder.
std::filesystem::path reportZip(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".zip" && entry.path().parent_path().filename().string().rfind("rpt", 0) == 0)
            return entry.path();
    }
    return {};
}

// The standard run against the product's own servers, none of which can be
// reached: the dialog shows the product page's address (no browser starts in
// a terminal), the contact page says that nothing was found and where the
// report is, a link that cannot be opened says so, and the zip is sound.
TEST(TerminalProgramTest, TheStandardRunShowsItsOutcomeAndWhereTheReportIs)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace of the program's own needs root";
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    prepareFolders(dir);
    std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << (dir / "opened").string() << "'\n";
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "200", "-y", "40", wizardScript(dir)});

    tmux.waitFor({"Welcome to the Tessarin Connection Wizard", "-> Run the Connection Wizard"});
    tmux.keys({"Enter"});
    std::string screen = tmux.waitFor({"+--- dialog ---", "https://www.morvane.net/tessarin", "[ OK ]"});
    EXPECT_EQ(screen.find("Your default web browser now opens"), std::string::npos) << screen;
    tmux.keys({"Enter"});
    screen = tmux.waitFor({"Technical Report", "No connection method was found or verified.",
                           "https://www.morvane.net/tessarin/support", "KVLWizardReport.zip", "[ Finish ]"},
                          120s);
    const std::filesystem::path zip = reportZip(dir / "tmp");
    ASSERT_FALSE(zip.empty()) << screen;
    EXPECT_NE(screen.find(zip.string()), std::string::npos) << screen;

    // Tab moves the focus to the report link.
    screen = tmux.tabUntil("> <" + zip.string() + ">");
    ASSERT_NE(screen.find("> <" + zip.string() + ">"), std::string::npos) << screen;
    tmux.keys({"Enter"});
    screen = tmux.waitFor({"Could not open the result folder: " + zip.parent_path().string()});
    screen = tmux.tabUntil(">[ Finish ]");
    ASSERT_NE(screen.find(">[ Finish ]"), std::string::npos) << screen;
    tmux.keys({"Enter"});
    screen = tmux.waitFor({"walk-done"}, 60s);
    EXPECT_EQ(readFile(dir / "status"), "status=0\n") << screen;
    EXPECT_FALSE(std::filesystem::exists(dir / "opened")) << readFile(dir / "opened");
    qvtest::ChildProcess unzip({"/usr/bin/unzip", "-t", zip.string()}, {.output = dir / "unzip.txt", .environment = {}});
    ASSERT_TRUE(unzip.waitForExit(30s));
    EXPECT_EQ(unzip.exitStatus(), 0) << readFile(dir / "unzip.txt");
}

// At 60 x 20 the configuration page is longer than the terminal: its texts
// wrap, and the caption, header, buttons and key line stay while the control
// lines scroll to the focused one.
TEST(TerminalProgramTest, ASmallTerminalShowsTheFocusedControlAndTheButtons)
{
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace of the program's own needs root";
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    prepareFolders(dir);
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "60", "-y", "20", wizardScript(dir)});
    tmux.waitFor({"-> Run the Connection Wizard"});
    tmux.keys({"Tab", "Tab", "Enter"});
    std::string screen = tmux.waitFor({"=== Tessarin Connection Wizard ===", "Configuration", "[ < Back ]",
                                       "Esc/Ctrl-C: cancel"});
    // Every control in turn, down to the last one before the buttons.
    for (int move = 0; move < 40 && screen.find(">[ < Back ]") == std::string::npos; ++move) {
        SCOPED_TRACE(screen);
        int focused = 0;
        for (std::size_t at = screen.find("\n> "); at != std::string::npos; at = screen.find("\n> ", at + 1)) ++focused;
        if (screen.rfind("> ", 0) == 0) ++focused;
        EXPECT_EQ(focused, 1) << "the focused control is not shown";
        for (const char* stays : {"=== Tessarin Connection Wizard ===", "Configuration", "< Back", "Esc/Ctrl-C: cancel"})
            EXPECT_NE(screen.find(stays), std::string::npos) << stays;
        for (std::size_t start = 0, end; start < screen.size(); start = end + 1) {
            end = screen.find('\n', start);
            if (end == std::string::npos) end = screen.size();
            EXPECT_LE(screen.substr(start, end - start).size(), 60u);
        }
        const std::string before = screen;
        tmux.keys({"Tab"});
        for (int turn = 0; turn < 200 && screen == before; ++turn) {
            std::this_thread::sleep_for(50ms);
            screen = tmux.capture();
        }
    }
    EXPECT_NE(screen.find(">[ < Back ]"), std::string::npos) << screen;
    tmux.keys({"Escape"});
    tmux.waitFor({"walk-done"});
    EXPECT_EQ(readFile(dir / "status"), "status=0\n");
}

}  // namespace terminal_walk_test
