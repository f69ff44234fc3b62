// The wizard program itself on an X server of the test's own: the keys and
// events a user or the desktop sends to it end it through its normal path, so
// that its log has the run's last line ("Application run finished").
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/wizard/app/ui/gtk/OwnXServer.h"

namespace gtk_walk_test {

using namespace std::chrono_literals;

constexpr const char* kSheetTitle = "Tessarin Connection Wizard";

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The wizard's main log below the folder ("KVLWizard_00.log"; the report
// folder's copy is "KVLWizard.log").
std::string wizardLog(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == "KVLWizard_00.log") return readWhole(entry.path());
    }
    return {};
}

// The program on the server's display with a temporary folder and a registry of its own.
class WizardOnDisplay
{
public:
    WizardOnDisplay(const std::filesystem::path& dir, const std::string& display)
        : _program({QV_WIZARD_PROGRAM, "PageSet=Aero"},
                   {.output = dir / "wizard-output.txt",
                    .environment = {"DISPLAY=" + display, "TMPDIR=" + (dir / "tmp").string(),
                                    "QV_REGISTRY_ROOT=" + (dir / "registry").string(), "NO_AT_BRIDGE=1",
                                    "LSAN_OPTIONS=suppressions=" QV_GTK_LEAKS,
                                    "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin"}})
    {
    }
    qvtest::ChildProcess& process() { return _program; }

private:
    qvtest::ChildProcess _program;
};

void prepareFolders(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "bin");
}

TEST(GtkProgramTest, EscOnTheWelcomePageEndsTheWizardAsACancelledRun)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    prepareFolders(dir);
    OwnXServer server((dir / "xvfb.txt").string());
    ASSERT_TRUE(server.ready()) << readWhole(dir / "xvfb.txt");
    WizardOnDisplay wizard(dir, server.name());
    const Window sheet = server.waitForWindow(kSheetTitle);
    ASSERT_NE(sheet, 0u) << readWhole(dir / "wizard-output.txt");

    server.typeKey(sheet, XK_Escape);
    ASSERT_TRUE(wizard.process().waitForExit(60s)) << "Esc did not end the wizard";
    const std::optional<int> status = wizard.process().exitStatus();
    ASSERT_TRUE(status && WIFEXITED(*status)) << readWhole(dir / "wizard-output.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0) << readWhole(dir / "wizard-output.txt");
    EXPECT_NE(wizardLog(dir / "tmp").find("Application run finished"), std::string::npos);
}

// The X server goes away while the welcome page shows: the wizard does not end
// at once in the toolkit but ends its run as cancelled, and says why in its log.
TEST(GtkProgramTest, ALostDisplayEndsTheWizardThroughItsNormalPath)
{
    qvtest::TemporaryFolder folder;
    const std::filesystem::path dir = folder.path();
    prepareFolders(dir);
    OwnXServer server((dir / "xvfb.txt").string());
    ASSERT_TRUE(server.ready()) << readWhole(dir / "xvfb.txt");
    WizardOnDisplay wizard(dir, server.name());
    ASSERT_NE(server.waitForWindow(kSheetTitle), 0u) << readWhole(dir / "wizard-output.txt");

    server.stop();
    ASSERT_TRUE(wizard.process().waitForExit(60s)) << "the wizard did not end without its display";
    const std::optional<int> status = wizard.process().exitStatus();
    ASSERT_TRUE(status && WIFEXITED(*status)) << (status ? *status : -1) << readWhole(dir / "wizard-output.txt");
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string log = wizardLog(dir / "tmp");
    EXPECT_NE(log.find("The connection to the display was lost"), std::string::npos) << log;
    EXPECT_NE(log.find("Application run finished"), std::string::npos) << log;
}

}  // namespace gtk_walk_test
