// The advanced path end to end: the real test engine detects through a proxy the
// user adds, squid asks for Basic credentials, the user types them into the
// wizard's dialog, and the proxy is listed and reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/DetectionTestSupport.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace end_to_end_proxy_test {
namespace {

using namespace wizardsheet;
using namespace wizard_ids;
using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// This file's loopback addresses and names.
constexpr const char* kGatewayAddress = "127.0.51.10";
constexpr const char* kUdpAddress = "127.0.51.11";
constexpr const char* kSquidAddress = "127.0.51.12";
constexpr const char* kGatewayName = "gw.test";  // the name the test gateway's certificate is made for
constexpr const char* kUdpName = "udp.test";
// The proxy peer accepts this user and password; the test types them into the wizard's dialog, and
// the final check makes sure the password never reaches the report.
constexpr const char* kProxyUser = "wizuser";
constexpr const char* kProxyPassword = "s3cret-51";

// Converts UTF-8 text through QvString and copies exactly getLength() characters, so no terminator
// is needed.
std::u16string u16(const std::string& text)
{
    const QvString converted = qvtest::qvString(text);
    return std::u16string(converted.getText(), converted.getLength());
}

// Reads the whole file in binary, so CR and LF bytes stay as written; a missing file gives an
// empty string.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Points the gateway and the UDP server at this file's loopback addresses and names, so the real
// engine only reaches local peers.
WizProductSettings loopbackProduct()
{
    WizProductSettings settings = defaultProductSettings();
    settings.gatewayIpv4Address = qvtest::qvString(kGatewayAddress);
    settings.gatewayHostDns = qvtest::qvString(kGatewayName);
    settings.udpServerIpv4Address = qvtest::qvString(kUdpAddress);
    settings.udpServerHostDns = qvtest::qvString(kUdpName);
    return settings;
}

// The report folder the runners write into, for the test's scope.
class ScopedReportFolder
{
public:
    // Saves the module's report folder and points it at the given folder with a trailing slash;
    // the destructor puts the saved value back.
    explicit ScopedReportFolder(const std::filesystem::path& folder) : _previous(gWizardModule._reportFolder)
    {
        gWizardModule._reportFolder = qvtest::qvString(folder.string() + "/");
    }
    ~ScopedReportFolder() { gWizardModule._reportFolder = _previous; }

private:
    const QvString _previous;
};

TEST(EndToEndProxyTest, AnAddedProxyAsksForCredentialsIsListedAndReportedAsTheUsersOwn)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "the gateway's port 443 needs privileges";
    // Releasing the real engine may leave a detached joiner to end the run's last
    // threads: the process must not exit before they have.
    const qvtest::ThreadsEndWithScope threads;
    const qvtest::ScopedSeam<std::optional<WizProductSettings>> product(&setProductSettingsForTesting,
                                                                          loopbackProduct());
    sockets::jinet::test::TestRootInMachineStore trust;
    InjectedNameLookup lookup;
    // Names resolve through the injected lookup; the product's public web host goes to the plain
    // loopback address.
    lookup.addName(kGatewayName, {ipv4Of(127, 0, 51, 10)}, {});
    lookup.addName(kUdpName, {ipv4Of(127, 0, 51, 11)}, {});
    lookup.addName(qvtest::utf8(getProductSettings().publicWebHostName), {ipv4Of(127, 0, 0, 1)}, {});
    const auto gateway = sockets::jinet::test::startGateway(kGatewayAddress, 443, true);
    qvtest::UdpPingResponderOptions udpOptions;
    udpOptions.address = kUdpAddress;
    udpOptions.port = 8200;  // the product's UDP port
    // The responder answers pings carrying the product's ping value at the UDP server's address.
    qvtest::UdpPingResponder responder{getProductSettings().udpPingValue, udpOptions};
    qvtest::SquidOptions squidOptions;
    squidOptions.address = kSquidAddress;
    // The proxy demands Basic credentials from the one user it knows, and maps the gateway's name
    // to its address for the requests it forwards.
    squidOptions.authSchemes = {qvtest::SquidAuthScheme::eBasic};
    squidOptions.users = {{kProxyUser, kProxyPassword}};
    squidOptions.hosts = {{kGatewayName, kGatewayAddress}};
    qvtest::SquidPeer squid(squidOptions);
    squid.start();

    const qvtest::TemporaryFolder reportFolder;
    const ScopedReportFolder reports(reportFolder.path());
    WizardSheetHarness::Options options;
    // The real engine is used, so no fake engine is passed in.
    options.realEngine = true;
    WizardSheetHarness harness(nullptr, options);

    // Configuration: the user's proxy, and no proxy scripts to look for.
    harness.click(kConfigureAdvanced);
    ASSERT_EQ(harness.currentPageId(), kConfiguration);
    harness.click(kAddProxy);
    harness.setText(kProxyAddress, u16(kSquidAddress));
    // The port is read from the running proxy peer and not fixed in the test.
    harness.setText(kProxyPort, u16(std::to_string(squid.port())));
    harness.click(kEnableWpad);
    harness.click(kEnablePac);
    harness.press(ui::kButtonNext);
    ASSERT_EQ(harness.currentPageId(), kAdditionalTests);
    harness.press(ui::kButtonNext);
    ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
    harness.clickInDialog(kProductPageDialog, ui::kIdOk);

    // squid demands Basic credentials during detection.
    ASSERT_TRUE(harness.waitForPage(kAdvancedProgress));
    // Polls the open dialogs until the credentials dialog is open; real detection may take up to
    // 120 s to get there.
    ASSERT_TRUE(harness.waitUntil(
        [&] {
            for (const ui::ModalDialog* dialog : harness.loop().openDialogs())
                if (dialog->dialogId() == kCredentialsDialog && dialog->isOpen()) return true;
            return false;
        },
        std::chrono::seconds(120)));
    EXPECT_FALSE(harness.dialogControl(kCredentialsDialog, kPromptText).text.empty());
    // replaceInDialog replaces each field's whole contents with the typed value.
    harness.replaceInDialog(kCredentialsDialog, kUserEdit, u16(kProxyUser));
    harness.replaceInDialog(kCredentialsDialog, kPasswordEdit, u16(kProxyPassword));
    harness.clickInDialog(kCredentialsDialog, ui::kIdOk);

    // Detection goes on after the credentials are given; the methods page may take up to 180 s to
    // appear.
    ASSERT_TRUE(harness.waitUntil([&] { return harness.sheet().currentPageId() == kMethodsAero; },
                                  std::chrono::seconds(180)));
    // The row text the methods list uses for the user's proxy: address, port and IPv4.
    const std::u16string proxyRow =
        u16("HTTP proxy " + std::string(kSquidAddress) + ":" + std::to_string(squid.port()) + ", IPv4");
    const std::vector<std::u16string> rows = harness.controlCopy(kMethodList).rows;
    EXPECT_NE(std::find(rows.begin(), rows.end(), proxyRow), rows.end()) << rows.size() << " rows";
    // The proxy's access log names the user, so the typed credentials were really sent.
    EXPECT_NE(squid.accessLogHolding(kProxyUser).find(kProxyUser), std::string::npos) << squid.logs();

    // The report, written by the report run: the proxy came from the user's
    // settings, and the password stays out.
    harness.click(kDisplayReport);
    // The report run writes KVLregular.txt into the scoped report folder before the report link
    // page appears.
    ASSERT_TRUE(harness.waitUntil([&] { return harness.sheet().currentPageId() == kReportLink; },
                                  std::chrono::seconds(120)));
    const std::string regular = readFile(reportFolder.path() / "KVLregular.txt");
    const std::size_t info = regular.find("[PROXY INFO]");
    ASSERT_NE(info, std::string::npos) << regular;
    // The proxy line under PROXY INFO ends with "  - User", marking the proxy as taken from the
    // user's settings.
    const std::string userLine = "HTTP: " + std::string(kSquidAddress) + ":" + std::to_string(squid.port()) + "  - User";
    const std::size_t line = regular.find(userLine, info);
    ASSERT_NE(line, std::string::npos) << regular.substr(info, 400);
    // The byte right after the line must be CR or LF, so nothing else, such as a password, follows
    // on that line.
    EXPECT_NE(std::string("\r\n").find(regular[line + userLine.size()]), std::string::npos) << "the line ends there";
    // The password must appear nowhere in the report.
    EXPECT_EQ(regular.find(kProxyPassword), std::string::npos);
}

}  // namespace
}  // namespace end_to_end_proxy_test
