// The configuration page (160) and the additional-tests page (161).
#include <gtest/gtest.h>

#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/pages/SettingsPages.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace settings_pages_test {
namespace {

using namespace wizardsheet;
using namespace wizard_ids;

// Opens the configuration page through the Aero link or the Wizard97 custom mode.
void openConfiguration(WizardSheetHarness& harness, ui::SheetStyle set)
{
    // Aero reaches the page with one link click. Wizard97 first ticks advanced mode, goes Next to
    // the mode choice, picks custom mode and goes Next again.
    if (set == ui::SheetStyle::Aero) {
        harness.click(kConfigureAdvanced);
    } else {
        harness.click(kAdvancedModeCheck);
        harness.press(ui::kButtonNext);
        harness.click(kModeCustom);
        harness.press(ui::kButtonNext);
    }
    // A failed ASSERT here returns only from this helper, and the calling test goes on running.
    ASSERT_EQ(harness.currentPageId(), kConfiguration);
}

// Reads the advanced runner's wizard sub-container on the UI thread and hands back a copy for
// checks made off that thread.
QvContainer wizConfig(WizardSheetHarness& harness)
{
    QvContainer copy;
    harness.onUi([&] { copy = WizardConfig(harness.model().getAdvancedRunner()->getConfig()).getWizConfig(); });
    return copy;
}

TEST(SettingsPagesTest, PortTextsAreTheirLeadingDigitsFrom1To65535)
{
    // Only leading digits count, so "8080abc" gives 8080. Zero, 65536 and 70000 are outside 1 to
    // 65535 and give nothing, and a twenty-digit text gives nothing rather than a wrapped value.
    const std::pair<std::u16string, std::optional<uint16>> cases[] = {
        {u"", std::nullopt},     {u"abc", std::nullopt}, {u"0", std::nullopt},    {u"65536", std::nullopt},
        {u"70000", std::nullopt}, {u"3128", 3128},       {u"8080abc", 8080},      {u"65535", 65535},
        {u"1", 1},               {u"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(parsePortText(text), port);
}

TEST(SettingsPagesTest, TheConfigurationPageKeepsBadInputWithTheFocusOnIt)
{
    struct Case {
        const char* name;
        bool addProxy;
        std::u16string address, port, server, tcpAddress, tcpDns;
        int focus;  // 0: the page moves on to 161
    };
    // Each blocking row breaks exactly one field and expects the focus on it. Rows without a proxy
    // leave the proxy address and port empty, and that must not block the page.
    const Case cases[] = {
        {"empty proxy address", true, u"", u"3128", u"ZUR", u"192.0.2.10", u"gw", kProxyAddress},
        {"empty port", true, u"proxy.test", u"", u"ZUR", u"192.0.2.10", u"gw", kProxyPort},
        {"letters", true, u"proxy.test", u"abc", u"ZUR", u"192.0.2.10", u"gw", kProxyPort},
        {"too large", true, u"proxy.test", u"65536", u"ZUR", u"192.0.2.10", u"gw", kProxyPort},
        {"zero", true, u"proxy.test", u"0", u"ZUR", u"192.0.2.10", u"gw", kProxyPort},
        {"empty server type", false, u"", u"", u"", u"192.0.2.10", u"gw", kTcpServer},
        {"empty server address", false, u"", u"", u"ZUR", u"", u"gw", kTcpAddress},
        {"empty DNS name", false, u"", u"", u"ZUR", u"192.0.2.10", u"", kTcpHostDns},
        {"proxy stored", true, u"proxy.test", u"3128", u"ZUR", u"192.0.2.10", u"gw", 0},
        {"port with letters after", true, u"proxy.test", u"8080abc", u"ZUR", u"192.0.2.10", u"gw", 0},
        {"no proxy", false, u"", u"", u"ZUR", u"192.0.2.10", u"gw", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
        openConfiguration(harness, ui::SheetStyle::Aero);
        // The old configuration's other switches are copied, whatever they are.
        harness.onUi([&] {
            WizardConfig config(harness.model().getAdvancedRunner()->getConfig());
            QvContainer wiz = config.getWizConfig();
            WizardConfig(wiz).setEnableRegistrySearch(false);
            config.setWizConfig(wiz);
        });
        // The proxy address stays disabled until the add-proxy box is ticked, and the port follows
        // that box.
        EXPECT_FALSE(harness.controlCopy(kProxyAddress).enabled);
        if (c.addProxy) harness.click(kAddProxy);
        EXPECT_EQ(harness.controlCopy(kProxyPort).enabled, c.addProxy);
        harness.setText(kProxyAddress, c.address);
        harness.setText(kProxyPort, c.port);
        harness.setText(kTcpServer, c.server);
        harness.setText(kTcpAddress, c.tcpAddress);
        harness.setText(kTcpHostDns, c.tcpDns);
        harness.press(ui::kButtonNext);
        // A blocked page stays put, and the focus is read on the UI thread. Continue skips the
        // stored-configuration checks, which apply only when the page moved on.
        if (c.focus != 0) {
            EXPECT_EQ(harness.currentPageId(), kConfiguration);
            int focus = 0;
            harness.onUi([&] { focus = harness.sheet().currentPage()->window().focusId(); });
            EXPECT_EQ(focus, c.focus);
            continue;
        }
        EXPECT_EQ(harness.currentPageId(), kAdditionalTests);
        QvContainer wizContainer = wizConfig(harness);
        const WizardConfig wiz(wizContainer);
        EXPECT_FALSE(wiz.getEnableRegistrySearch());
        EXPECT_TRUE(wiz.getEnableBrowserSearch());
        EXPECT_TRUE(wiz.getEnableDirectConnect());
        EXPECT_EQ(wiz.hasUserProxy(), c.addProxy);
        if (c.addProxy) {
            QvContainer proxyContainer = wiz.getUserProxy();
            const WizardConfig proxy(proxyContainer);
            EXPECT_EQ(proxy.getType(), 1);
            EXPECT_EQ(proxy.getAddress(), u"proxy.test");
            // The stored port is the parsed leading digits, so "8080abc" stores 8080.
            EXPECT_EQ(proxy.getPort(), parsePortText(c.port).value());
            // Back again: the page loads the stored proxy, its port as "%u".
            harness.press(ui::kButtonBack);
            EXPECT_EQ(harness.currentPageId(), kConfiguration);
            EXPECT_TRUE(harness.controlCopy(kAddProxy).checked);
            EXPECT_EQ(harness.controlCopy(kProxyPort).text, c.port == u"3128" ? u"3128" : u"8080");
        }
        // The TCP DNS name is checked in the top-level configuration, not in the wizard
        // sub-container.
        harness.onUi([&] {
            const WizardConfig config(harness.model().getAdvancedRunner()->getConfig());
            EXPECT_EQ(config.getTcpHostDns(), u"gw");
        });
    }
}

TEST(SettingsPagesTest, SearchForPacFilesSwitchesBothPacChoicesAndBackGoesToTheStartPage)
{
    // Runs once per page set, and each set reaches the configuration page by its own route.
    for (const auto set : {ui::SheetStyle::Aero, ui::SheetStyle::Wizard97}) {
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>(), {set});
        openConfiguration(harness, set);
        // The search box starts ticked. Unticking it unchecks and disables both PAC choices, and
        // ticking it again checks and enables both.
        EXPECT_TRUE(harness.controlCopy(kEnablePac).checked);
        harness.click(kEnablePac);
        for (const int id : {kExecutePac, kParsePac}) {
            EXPECT_FALSE(harness.controlCopy(id).checked);
            EXPECT_FALSE(harness.controlCopy(id).enabled);
        }
        harness.click(kEnablePac);
        for (const int id : {kExecutePac, kParsePac}) {
            EXPECT_TRUE(harness.controlCopy(id).checked);
            EXPECT_TRUE(harness.controlCopy(id).enabled);
        }
        EXPECT_EQ(harness.enabledButtons(), ui::kButtonBack | ui::kButtonNext | ui::kButtonCancel);
        // Back returns to the page that opened the configuration page: the Aero welcome page or
        // the Wizard97 mode page.
        harness.press(ui::kButtonBack);
        EXPECT_EQ(harness.currentPageId(), set == ui::SheetStyle::Aero ? kWelcomeAero : kWizardMode97);
    }
}

// Opens the additional-tests page through Aero, accepting the configuration page's defaults.
void openAdditionalTests(WizardSheetHarness& harness)
{
    openConfiguration(harness, ui::SheetStyle::Aero);
    harness.press(ui::kButtonNext);
    ASSERT_EQ(harness.currentPageId(), kAdditionalTests);
}

TEST(SettingsPagesTest, TheUdpFieldsFollowTheirSwitchAndEmptyOnesKeepThePage)
{
    const int udpControls[] = {kUdpServerLabel, kUdpServer, kUdpAddressLabel, kUdpAddress, kUdpHostDnsLabel, kUdpHostDns};
    // Each iteration empties one UDP field after switching UDP off and on again. The empty field
    // then blocks Next with the focus on it, and Back still leads to the configuration page.
    for (const int empty : {kUdpServer, kUdpAddress, kUdpHostDns}) {
        SCOPED_TRACE(empty);
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
        openAdditionalTests(harness);
        EXPECT_TRUE(harness.controlCopy(kTestUdp).checked);
        for (const int id : udpControls) EXPECT_TRUE(harness.controlCopy(id).enabled);
        harness.click(kTestUdp);
        for (const int id : udpControls) EXPECT_FALSE(harness.controlCopy(id).enabled);
        harness.click(kTestUdp);
        harness.setText(empty, u"");
        harness.press(ui::kButtonNext);
        EXPECT_EQ(harness.currentPageId(), kAdditionalTests);
        int focus = 0;
        harness.onUi([&] { focus = harness.sheet().currentPage()->window().focusId(); });
        EXPECT_EQ(focus, empty);
        harness.press(ui::kButtonBack);
        EXPECT_EQ(harness.currentPageId(), kConfiguration);
    }
}

TEST(SettingsPagesTest, NextWritesTheTestsAndOpensTheProductPageOnlyWithDynamicProxyDetection)
{
    for (const bool dpd : {false, true}) {
        SCOPED_TRACE(dpd);
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
        openConfiguration(harness, ui::SheetStyle::Aero);
        // Dynamic proxy detection starts ticked, so it is clicked only to turn it off.
        if (!dpd) harness.click(kEnableDpd);
        harness.press(ui::kButtonNext);
        harness.click(kTestUdp);           // off: the UDP keys keep their values
        harness.setText(kUdpServer, u"");  // ignored while off
        harness.click(kTestDns);
        harness.press(ui::kButtonNext);
        // With detection on, Next asks through the product page dialog. Cancel keeps the sheet on
        // the additional-tests page, a second Next asks again, and OK lets the sheet go on.
        if (dpd) {
            ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
            harness.clickInDialog(kProductPageDialog, ui::kIdCancel);
            EXPECT_EQ(harness.currentPageId(), kAdditionalTests);
            harness.press(ui::kButtonNext);
            ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
            harness.clickInDialog(kProductPageDialog, ui::kIdOk);
        } else {
            EXPECT_TRUE(harness.opened().empty());
        }
        // The sheet may leave the page after Next returns, so the test waits for it.
        ASSERT_TRUE(harness.waitUntil([&] { return harness.sheet().currentPageId() != kAdditionalTests; }));
        const auto runners = harness.engine().runners();
        std::shared_ptr<FakeRunner> advanced;
        // Picks the advanced runner that was started; if several match, the last one wins.
        for (const auto& runner : runners)
            if (runner->getMode() == RunnerMode::Advanced && runner->hasBeenStarted()) advanced = runner;
        ASSERT_NE(advanced, nullptr);
        // The configuration is the copy taken when the runner started. UDP and DNS are off, the IP
        // range test stays on, and the UDP server keeps "ZID" because the emptied field is ignored
        // while UDP is off.
        const WizardConfig config(advanced->configAtStart);
        EXPECT_FALSE(config.getEnableUdpTest());
        EXPECT_FALSE(config.getEnableDnsTest());
        EXPECT_TRUE(config.getEnableIpRangeTest());
        EXPECT_EQ(config.getUdpServer(), u"ZID");
    }
}

}  // namespace
}  // namespace settings_pages_test
