// The advanced path: detection, the methods list, validation, storing, the report.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "tests/wizard/app/sheet/TestSpecs.h"
#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/pages/ConnectionMethodText.h"
#include "wizard/app/resources/WizardIds.h"

namespace advanced_path_test {
namespace {

using namespace wizardsheet;
using namespace wizard_ids;
using sockets::jinet::ConnectionSpec;

// The proxy type is SOCKS only for kMethodSocksProxy and HTTP otherwise. A null ipv4 leaves
// proxyIpv4 as default-constructed. ipv6 fills the fixed address 2001:db8::5.
ConnectionSpec proxySpec(uint32 method, const QvChar* host, const char* ipv4, bool ipv6, uint16 port, uint32 flags)
{
    ConnectionSpec spec;
    spec.method = method;
    spec.proxyType = method == ConnectionSpec::kMethodSocksProxy ? ConnectionSpec::kProxySocks
                                                                 : ConnectionSpec::kProxyHttp;
    spec.proxyHost = host;
    if (ipv4) inet_pton(AF_INET, ipv4, &spec.proxyIpv4);
    if (ipv6) inet_pton(AF_INET6, "2001:db8::5", spec.proxyIpv6.data());
    spec.proxyPort = port;
    spec.flags = flags;
    return spec;
}

TEST(AdvancedPathTest, EachMethodHasItsRowText)
{
    ConnectionSpec ssl;
    ssl.method = ConnectionSpec::kMethodSsl;
    ssl.targetPort = 443;
    ssl.flags = ConnectionSpec::kFlagByDnsName;
    ConnectionSpec transparent;
    transparent.method = ConnectionSpec::kMethodTransparentHttpProxy;
    transparent.flags = ConnectionSpec::kFlagIpv6;
    ConnectionSpec unknown;
    unknown.method = 16;
    const std::pair<ConnectionSpec, std::optional<std::u16string>> cases[] = {
        {ssl, u"Direct SSL to port 443, DNS, IPv4"},
        {[] { ConnectionSpec s; s.method = 1; s.targetPort = 8200; return s; }(), u"Direct to port 8200, IPv4"},
        {proxySpec(2, u"proxy.test", "10.0.0.1", false, 3128, 0), u"HTTP proxy proxy.test:3128, IPv4"},
        {proxySpec(2, u"", "127.0.0.1", false, 3128, 0), u"HTTP proxy 127.0.0.1:3128, IPv4"},
        {proxySpec(4, u"", nullptr, true, 1080, ConnectionSpec::kFlagIpv6), u"SOCKS proxy 2001:db8::5:1080, IPv6"},
        {proxySpec(4, u"", nullptr, false, 1080, 3), u"SOCKS proxy <none>:1080, DNS, IPv6"},
        {transparent, u"Transparent proxy, IPv6"},
        {unknown, std::nullopt},
    };
    for (const auto& [spec, text] : cases) EXPECT_EQ(connectionMethodText(*specView(spec)), text);
}

// The advanced run succeeds exactly when found is not empty. A successful validation always
// verifies directSpec(443), whatever spec it was given. The report run is scripted as one step of
// one.
std::shared_ptr<FakeTestEngine> advancedEngine(std::vector<std::shared_ptr<WizConnectionSpecView>> found,
                                               bool validated)
{
    auto engine = std::make_shared<FakeTestEngine>();
    engine->scripts[RunnerMode::Advanced].verified = std::move(found);
    engine->scripts[RunnerMode::Advanced].succeeded = !engine->scripts[RunnerMode::Advanced].verified.empty();
    engine->scripts[RunnerMode::Validation].succeeded = validated;
    if (validated) engine->scripts[RunnerMode::Validation].verified = {directSpec(443)};
    engine->scripts[RunnerMode::ReportOnly].total = 1;
    engine->scripts[RunnerMode::ReportOnly].done = {1};
    return engine;
}

// On Aero, one button starts detection. On Wizard97, the advanced-mode check shows a warning, and
// two Next presses pass the mode page. Both styles then answer the product page dialog with OK.
// Wizard97 also waits on the progress page until the completion text shows before pressing Next.
// Either way the run ends on that style's methods page.
void runAdvancedDetection(WizardSheetHarness& harness, ui::SheetStyle set)
{
    if (set == ui::SheetStyle::Aero) {
        harness.click(kRunAdvanced);
    } else {
        harness.click(kAdvancedModeCheck);
        EXPECT_TRUE(harness.controlCopy(kAdvancedWarningText).visible);
        harness.press(ui::kButtonNext);
        ASSERT_EQ(harness.currentPageId(), kWizardMode97);
        harness.press(ui::kButtonNext);
    }
    ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
    harness.clickInDialog(kProductPageDialog, ui::kIdOk);
    if (set == ui::SheetStyle::Wizard97) {
        ASSERT_TRUE(harness.waitUntil([&] {
            return harness.currentPageId() == kAdvancedProgress && harness.control(kCompletionText)->visible;
        }));
        // While the completed progress page shows, Back, Next and Cancel are enabled.
        EXPECT_EQ(harness.enabledButtons(), ui::kButtonBack | ui::kButtonNext | ui::kButtonCancel);
        harness.press(ui::kButtonNext);
    }
    ASSERT_TRUE(harness.waitForPage(set == ui::SheetStyle::Aero ? kMethodsAero : kMethods97));
}

TEST(AdvancedPathTest, AeroListsTheMethodsValidatesOneStoresItAndPacksTheReport)
{
    auto engine = advancedEngine({directSpec(443, 1), directSpec(80)}, true);
    WizardSheetHarness harness(engine);
    runAdvancedDetection(harness, ui::SheetStyle::Aero);
    const auto list = harness.controlCopy(kMethodList);
    EXPECT_EQ(list.columnHeader, u"Connection Method");
    EXPECT_EQ(list.rows, (std::vector<std::u16string>{u"Direct to port 443, DNS, IPv4", u"Direct to port 80, IPv4"}));
    EXPECT_EQ(list.selectedRow, 0);
    EXPECT_EQ(list.focusedRow, 0);
    EXPECT_TRUE(harness.controlCopy(kValidateSelected).enabled);
    // Only Cancel is enabled among the sheet buttons on the Aero methods page. Choices there go
    // through the page's own controls.
    EXPECT_EQ(harness.enabledButtons(), ui::kButtonCancel);

    harness.pickRow(kMethodList, 1);
    harness.click(kValidateSelected);
    ASSERT_TRUE(harness.waitForPage(kValidationResultAero));
    // The newest runner is the validation one. The spec it validates is the picked row 1, not the
    // first row that was selected by default.
    const auto validation = engine->runners().back();
    ASSERT_EQ(validation->getMode(), RunnerMode::Validation);
    EXPECT_EQ(connectionMethodText(*validation->getSpecToValidate()), u"Direct to port 80, IPv4");
    EXPECT_EQ(harness.controlCopy(kValidationResultText).text,
              u"The selected connection method was successfully validated for use with Tessarin.");
    EXPECT_TRUE(harness.controlCopy(kStoreMethod).enabled);
    int focus = 0;
    // Focus is read on the UI thread. After a successful validation it is on the store control.
    harness.onUi([&] { focus = harness.sheet().currentPage()->window().focusId(); });
    EXPECT_EQ(focus, kStoreMethod);

    harness.click(kStoreMethod);
    ASSERT_TRUE(harness.waitForPage(kReportLink));
    const auto stored = engine->stored();
    ASSERT_EQ(stored.size(), 1u);
    std::vector<std::shared_ptr<WizConnectionSpecView>> verified;
    validation->getVerifiedSpecs(verified);
    // The stored spec is the validation runner's verified spec, not the list row, and it is stored
    // with 0 as its second value.
    EXPECT_EQ(stored[0].first, verified.front().get());
    EXPECT_EQ(stored[0].second, 0);
    // Reaching the report page starts packing the report archive once.
    EXPECT_EQ(harness.archivesStarted(), 1);
    EXPECT_EQ(harness.shownButtons(), ui::kButtonFinish);

    // Both activating and clicking the link open the result folder, so the folder appears twice
    // after the product page.
    harness.activateLink(kReportLinkControl);
    harness.click(kReportLinkControl);
    const std::u16string folder(gWizardModule._resultFolder.getText(), gWizardModule._resultFolder.getLength());
    EXPECT_EQ(harness.opened(), (std::vector<std::u16string>{kTestProductPage, folder, folder}));
    harness.press(ui::kButtonFinish);
    EXPECT_TRUE(harness.waitForEnd());
}

TEST(AdvancedPathTest, AFailedValidationKeepsStoringOffAndTheOtherChoicesLeadOn)
{
    struct Case {
        int choice;
        int page;
    };
    // Each choice after a failed validation is paired with the page it leads to. None of them
    // stores anything.
    for (const Case c : {Case{kDoNotStore, kReportLink}, Case{kValidateAnother, kMethodsAero},
                         Case{kRestart, kWelcomeAero}}) {
        SCOPED_TRACE(c.choice);
        auto engine = advancedEngine({directSpec(443)}, false);
        WizardSheetHarness harness(engine);
        runAdvancedDetection(harness, ui::SheetStyle::Aero);
        harness.click(kValidateSelected);
        ASSERT_TRUE(harness.waitForPage(kValidationResultAero));
        EXPECT_EQ(harness.controlCopy(kValidationResultText).text,
                  u"Failed to validate the selected connection method.");
        EXPECT_FALSE(harness.controlCopy(kStoreMethod).enabled);
        harness.click(c.choice);
        ASSERT_TRUE(harness.waitForPage(c.page));
        EXPECT_TRUE(engine->stored().empty());
    }
}

TEST(AdvancedPathTest, Wizard97ChoosesWithRadioButtonsAndNext)
{
    auto engine = advancedEngine({directSpec(443), directSpec(80)}, true);
    WizardSheetHarness harness(engine, {ui::SheetStyle::Wizard97});
    runAdvancedDetection(harness, ui::SheetStyle::Wizard97);
    // On Wizard97 the validate radio is checked while a row is selected. Picking row -1 switches
    // to the report radio, and picking row 0 again with true switches back.
    EXPECT_TRUE(harness.controlCopy(kValidateSelected).checked);
    EXPECT_FALSE(harness.controlCopy(kAddMethod).enabled);
    EXPECT_EQ(harness.enabledButtons(), ui::kButtonNext | ui::kButtonCancel);
    harness.pickRow(kMethodList, -1);
    EXPECT_TRUE(harness.controlCopy(kDisplayReport).checked);
    harness.pickRow(kMethodList, 0, true);
    EXPECT_TRUE(harness.controlCopy(kValidateSelected).checked);
    harness.press(ui::kButtonNext);
    ASSERT_TRUE(harness.waitUntil([&] {
        return harness.currentPageId() == kValidationProgress && harness.control(kCompletionText)->visible;
    }));
    harness.press(ui::kButtonNext);
    // After the validation progress, Next leads to the result page, where storing is checked by
    // default after a success.
    ASSERT_EQ(harness.currentPageId(), kValidationResult97);
    EXPECT_TRUE(harness.controlCopy(kStoreMethod).checked);
    harness.press(ui::kButtonNext);
    ASSERT_TRUE(harness.waitForPage(kReportLink));
    EXPECT_EQ(engine->stored().size(), 1u);
    // Next from the report page goes to the finish page.
    harness.press(ui::kButtonNext);
    EXPECT_EQ(harness.currentPageId(), kFinish97);
}

// With no methods found, Aero disables validation and its report button leads to the report page,
// while Wizard97 starts with the report radio checked.
TEST(AdvancedPathTest, AnEmptyListOffersOnlyTheReport)
{
    for (const auto set : {ui::SheetStyle::Aero, ui::SheetStyle::Wizard97}) {
        WizardSheetHarness harness(advancedEngine({}, false), {set});
        runAdvancedDetection(harness, set);
        EXPECT_TRUE(harness.controlCopy(kMethodList).rows.empty());
        if (set == ui::SheetStyle::Aero) {
            EXPECT_FALSE(harness.controlCopy(kValidateSelected).enabled);
            harness.click(kDisplayReport);
            EXPECT_TRUE(harness.waitForPage(kReportLink));
        } else {
            EXPECT_TRUE(harness.controlCopy(kDisplayReport).checked);
        }
    }
}

}  // namespace
}  // namespace advanced_path_test
