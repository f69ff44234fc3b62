// The test sheet in the terminal backend, driven through tmux on a server of
// the test's own: what each page shows, the keys, a password that never
// shows, a posted progress message, and the terminal's settings put back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Registry/QvClearEntry.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/wizard/app/ui/terminal/TmuxServer.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace terminal_walk_test {

using namespace std::chrono_literals;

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

// The script that runs the program in the pane with the environment's
// settings (after "env"), its id in "pid"; then "walk-done".
std::string programScript(const std::filesystem::path& dir, const std::string& program, const std::string& environment)
{
    return "timeout --foreground 60 sh -c 'echo $$ > " + (dir / "pid").string() + "; exec env " + environment +
           " TMPDIR=" + (dir / "tmp").string() + " QV_REGISTRY_ROOT=" + (dir / "registry").string() + " " + program +
           " PageSet=Aero'; echo walk-done; sleep 20";
}

// The memory map of the wizard started in a terminal without a display, read
// once its first page shows; the wizard is then cancelled.
std::string wizardMapsAtItsFirstPage()
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directories(dir / "tmp");
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "120", "-y", "40",
              programScript(dir, QV_WIZARD_PROGRAM, "-u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u GDK_BACKEND")});
    tmux.waitFor({"Welcome to the Tessarin Connection Wizard", "-> Run the Connection Wizard"});

    const std::string pid = readFile(dir / "pid");
    const std::string maps = readFile("/proc/" + pid.substr(0, pid.find('\n')) + "/maps");
    tmux.keys({"Escape"});
    tmux.waitFor({"walk-done"});
    return maps;
}

// Without a display the wizard maps none of the display's libraries: the GTK
// backend's module is loaded only when a display may be reached.
TEST(TerminalWalkTest, TheWizardInATerminalMapsNoneOfTheDisplaysLibraries)
{
    const std::string maps = wizardMapsAtItsFirstPage();
    ASSERT_NE(maps.find("morvane-wizard"), std::string::npos) << maps;
    for (const char* library : {"libgtk-3", "libgdk-3", "libX11", "morvane-wizard-gtk"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
}

// Nor, at its first page, the libraries of features that the page does not
// use: Kerberos (the Negotiate authentication) and the Public Suffix List (the
// WPAD search) are loaded when first used.
TEST(TerminalWalkTest, TheWizardAtItsFirstPageMapsNeitherKerberosNorThePublicSuffixList)
{
    const std::string maps = wizardMapsAtItsFirstPage();
    ASSERT_NE(maps.find("morvane-wizard"), std::string::npos) << maps;
    for (const char* library : {"libgssapi_krb5", "libkrb5", "libk5crypto", "libpsl", "libidn2"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    }
}

// A display named, but the program alone in its folder without the GTK
// backend's module: its log says that the display's user interface could not
// be loaded, and the wizard shows its pages in the terminal.
TEST(TerminalWalkTest, WithoutItsDisplayModuleTheWizardLogsItAndShowsItsPagesInTheTerminal)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "alone");
    const std::filesystem::path program = dir / "alone" / "morvane-wizard";
    std::filesystem::copy_file(QV_WIZARD_PROGRAM, program);
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "120", "-y", "40",
              programScript(dir, program.string(), "-u WAYLAND_DISPLAY DISPLAY=:97")});
    tmux.waitFor({"Welcome to the Tessarin Connection Wizard", "-> Run the Connection Wizard"});
    tmux.keys({"Escape"});
    tmux.waitFor({"walk-done"});
    const std::string log = wizardLog(dir / "tmp");
    EXPECT_NE(log.find("The display's user interface could not be loaded: " + (dir / "alone").string() +
                       "/morvane-wizard-gtk.so"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Application run finished"), std::string::npos) << log;
}

// While it lives, the calling thread, and the threads and processes it starts,
// are in a network namespace of their own with only loopback up: nothing that
// runs there can reach past this machine. Needs root; ready() says whether it
// took.
class OwnNetworkNamespace
{
public:
    OwnNetworkNamespace() : _previous(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        if (_previous < 0 || ::unshare(CLONE_NEWNET) != 0) return;
        _entered = true;
        qvtest::ChildProcess ip({"/usr/sbin/ip", "link", "set", "lo", "up"});
        _ready = ip.waitForExit(10s) && ip.exitStatus() == 0;
    }
    ~OwnNetworkNamespace()
    {
        if (_entered) {
            EXPECT_EQ(::setns(_previous, CLONE_NEWNET), 0);
        }
        if (_previous >= 0) ::close(_previous);
    }
    OwnNetworkNamespace(const OwnNetworkNamespace&) = delete;
    OwnNetworkNamespace& operator=(const OwnNetworkNamespace&) = delete;

    bool ready() const { return _ready; }

private:
    const int _previous;
    bool _entered = false;
    bool _ready = false;
};

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The report zips below the folder: those in an "rpt" folder.
std::vector<std::filesystem::path> reportZips(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> zips;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".zip" && entry.path().parent_path().filename().string().rfind("rpt", 0) == 0)
            zips.push_back(entry.path());
    }
    return zips;
}

// The wizard program's standard run in a terminal, against a gateway peer and a
// UDP responder on loopback that the machine's registry names: the welcome
// page, the run link, the product page dialog, the detection, the contact page
// and Finish, with status 0 and a sound report zip in a new "rpt" folder.
// The gateway speaks no RPC, and the child's RPC tests trust no test
// certificate: the secure communication test fails only when its budget,
// "TimeoutMs", runs out, and the run then ends on the contact page. The walk
// runs the program with a test budget of a few seconds (qv_terminal_wizard)
// instead of the product's 300 s.
TEST(TerminalWalkTest, TheWizardsStandardRunReachesTheContactPageAndLeavesAReportZip)
{
    constexpr std::chrono::seconds kSecureCommBudget = 8s;
    const OwnNetworkNamespace network;
    if (!network.ready()) GTEST_SKIP() << "a network namespace of the test's own needs root";
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    qvtest::TemporaryRegistryRoot registry;
    const sockets::jinet::test::TestRootInMachineStore trust;
    QvClearEntry machine(sockets::jinet::JInetInterfaceSettings::kWizardRegistryKey, QvClearEntry::kLocalMachine);
    for (const auto& [name, value] : {std::pair{u"GatewayIpv4Address", u"127.0.51.20"}, {u"GatewayHostDns", u"gw.test"},
                                      {u"UdpServerIpv4Address", u"127.0.51.21"}, {u"UdpServerHostDns", u"udp.test"},
                                      {u"PublicWebHostName", u"localhost"}})
        ASSERT_TRUE(machine.setString(name, value).succeeded());
    // The product's ports: the gateway's TLS on 443, the UDP server's 8200.
    const auto gateway = sockets::jinet::test::startGateway("127.0.51.20", 443, true);
    qvtest::UdpPingResponderOptions udpOptions;
    udpOptions.address = "127.0.51.21";
    udpOptions.port = 8200;
    qvtest::UdpPingResponder responder{getProductSettings().udpPingValue, udpOptions};

    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "tmp");
    std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << (dir / "opened").string() << "'\n";
    std::filesystem::permissions(dir / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    const std::string script =
        "timeout --foreground 240 env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR=" + (dir / "tmp").string() +
        " QV_REGISTRY_ROOT=" + registry.path().string() + " QV_CERT_STORE_MACHINE=" +
        environmentValue("QV_CERT_STORE_MACHINE") + " QV_CERT_STORE_USER=" + environmentValue("QV_CERT_STORE_USER") +
        " PATH=" + (dir / "bin").string() + ":$PATH " + QV_TERMINAL_WIZARD + " PageSet=Aero; echo \"status=$?\" > " +
        (dir / "status").string() + "; echo walk-done; sleep 20";
    TmuxServer tmux(dir);
    tmux.run({"new-session", "-d", "-s", "walk", "-x", "120", "-y", "40", script});

    tmux.waitFor({"Welcome to the Tessarin Connection Wizard", "-> Run the Connection Wizard"});
    tmux.keys({"Enter"});
    std::string screen = tmux.waitFor({"+--- dialog ---", "[ OK ]"});
    tmux.keys({"Enter"});
    screen = tmux.waitFor({"Technical Report", "  Contact Technical Support", "[ Finish ]"},
                          kSecureCommBudget + 100s);
    for (int move = 0; move < 6 && screen.find(">[ Finish ]") == std::string::npos; ++move) {
        tmux.keys({"Tab"});
        // Judges the screen the Tab drew (each Tab moves the focus): a screen
        // from before it that shows Finish focused would send the Enter to the
        // control after Finish.
        const std::string before = screen;
        for (int turn = 0; turn < 200 && screen == before; ++turn) {
            std::this_thread::sleep_for(50ms);
            screen = tmux.capture();
        }
    }
    ASSERT_NE(screen.find(">[ Finish ]"), std::string::npos) << screen;
    tmux.keys({"Enter"});
    screen = tmux.waitFor({"walk-done"});
    EXPECT_EQ(readFile(dir / "status"), "status=0\n") << screen;
    // No browser is started from a terminal: the dialog shows the page's address.
    EXPECT_FALSE(std::filesystem::exists(dir / "opened"));
    // The run reached the servers the machine's registry named.
    EXPECT_FALSE(gateway->connections().empty());
    const std::vector<qvtest::UdpDatagramRecord> datagrams = responder.datagrams();
    EXPECT_TRUE(std::any_of(datagrams.begin(), datagrams.end(),
                            [](const qvtest::UdpDatagramRecord& datagram) { return datagram.isPing && datagram.answered; }));

    const std::vector<std::filesystem::path> zips = reportZips(dir / "tmp");
    ASSERT_EQ(zips.size(), 1u);
    qvtest::ChildProcess unzip({"/usr/bin/unzip", "-t", zips.front().string()}, {.output = dir / "unzip.txt", .environment = {}});
    ASSERT_TRUE(unzip.waitForExit(30s));
    const std::string tested = readFile(dir / "unzip.txt");
    EXPECT_EQ(unzip.exitStatus(), 0) << tested;
    EXPECT_NE(tested.find("KVLWizard/KVLregular.txt   OK"), std::string::npos) << tested;
    EXPECT_NE(tested.find("KVLWizard/KVLsummary.txt   OK"), std::string::npos) << tested;
    // The contact page came from the secure communication test's failure.
    qvtest::ChildProcess regular({"/usr/bin/unzip", "-p", zips.front().string(), "KVLWizard/KVLregular.txt"},
                                 {.output = dir / "regular.txt", .environment = {}});
    ASSERT_TRUE(regular.waitForExit(30s));
    const std::string report = readFile(dir / "regular.txt");
    EXPECT_NE(report.find("[TESTING SECURE COMMUNICATIONS TO: ZUR, QvRPC]"), std::string::npos) << report;
    EXPECT_NE(report.find("Test result: Failed testing the ZUR connection [code="), std::string::npos) << report;
}

}  // namespace terminal_walk_test
