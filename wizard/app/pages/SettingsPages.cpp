/*
 * Loads and saves the advanced runner's configuration for two pages through WizardConfig views.
 * The top level holds the TCP, UDP and test fields; its wizard sub-container holds the detection
 * switches and the optional user proxy. Each page fills its controls on activation and writes back
 * on Next only after every required field is present. Without an advanced runner, both pages leave
 * their control values as they are and Next stays. Dependent controls are enabled from their
 * checkbox on activation and on each click.
 */
#include "wizard/app/pages/SettingsPages.h"

#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardText.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/lib/Config/WizardConfig.h"

using namespace wizard_ids;

namespace {

constexpr int kStay = -1;
constexpr int32 kUserProxyType = 1;

}  // namespace

// Reads digits up to the first non-digit and rejects as soon as the value passes 65535, so the
// uint32 never overflows: "70000" fails at its fifth digit, "0080" is 80, and a zero value,
// including no digits at all, is rejected.
std::optional<uint16> parsePortText(const std::u16string& text)
{
    uint32 value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + static_cast<uint32>(c - u'0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<uint16>(value);
}

ConfigurationPage::ConfigurationPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, kConfiguration, 143, 144)
{
}

void ConfigurationPage::onSetActive()
{
    if (const auto& runner = _model.getAdvancedRunner()) {
        WizardConfig config(runner->getConfig());
        QvContainer wizContainer = config.getWizConfig();
        // The wizard switches live in a sub-container, read through a second view.
        const WizardConfig wiz(wizContainer);
        ui::DialogWindow& w = window();
        w.setCheck(kEnableWpad, wiz.getEnableWpad());
        w.setCheck(kEnablePac, wiz.getEnablePac());
        w.setCheck(kExecutePac, wiz.getEnableInternalPacParser());
        w.setCheck(kParsePac, wiz.getEnableExternalPacParser());
        w.setCheck(kEnableDpd, wiz.getEnableDPD());
        const bool userProxy = wiz.hasUserProxy();
        w.setCheck(kAddProxy, userProxy);
        std::u16string address;
        std::u16string port;
        // Without a user proxy the address and port are set empty, so text from an earlier visit
        // does not stay.
        if (userProxy) {
            QvContainer proxyContainer = wiz.getUserProxy();
            const WizardConfig proxy(proxyContainer);
            address = toUiText(proxy.getAddress());
            QvString portText;
            portText.format(u"%u", static_cast<uint32>(proxy.getPort()));
            port = toUiText(portText);
        }
        w.setText(kProxyAddress, address);
        w.setText(kProxyPort, port);
        w.setText(kTcpServer, toUiText(config.getTcpServer()));
        w.setText(kTcpAddress, toUiText(config.getTcpIpv4Address()));
        w.setText(kTcpHostDns, toUiText(config.getTcpHostDns()));
    }
    // Run after the checks are loaded, so the enabled state matches them.
    _enableDependents();
    setButtons(ui::kButtonBack | ui::kButtonNext);
}

void ConfigurationPage::_enableDependents()
{
    ui::DialogWindow& w = window();
    const bool pac = w.isChecked(kEnablePac);
    w.enable(kExecutePac, pac);
    w.enable(kParsePac, pac);
    const bool proxy = w.isChecked(kAddProxy);
    for (const int id : {kProxyAddressLabel, kProxyAddress, kProxyPortLabel, kProxyPort}) w.enable(id, proxy);
}

void ConfigurationPage::onCommand(int controlId, ui::CommandCode)
{
    if (controlId == kEnablePac) {
        // Toggling PAC checks or clears both sub-options with it, so a disabled sub-option is
        // never left checked.
        const bool pac = window().isChecked(kEnablePac);
        window().setCheck(kExecutePac, pac);
        window().setCheck(kParsePac, pac);
        _enableDependents();
    } else if (controlId == kAddProxy) {
        _enableDependents();
    }
}

int ConfigurationPage::_stayWithFocusOn(int controlId)
{
    window().setFocus(controlId);
    return kStay;
}

int ConfigurationPage::onWizNext()
{
    const auto& runner = _model.getAdvancedRunner();
    if (!runner) return kStay;
    WizardConfig config(runner->getConfig());
    QvContainer oldContainer = config.getWizConfig();
    const WizardConfig oldWiz(oldContainer);
    // The wizard container is rebuilt from scratch: only the three switches below are carried over
    // from the old one, and only when they are set there.
    QvContainer newContainer;
    WizardConfig newWiz(newContainer);
    if (oldWiz.hasEnableBrowserSearch()) newWiz.setEnableBrowserSearch(oldWiz.getEnableBrowserSearch());
    if (oldWiz.hasEnableRegistrySearch()) newWiz.setEnableRegistrySearch(oldWiz.getEnableRegistrySearch());
    if (oldWiz.hasEnableDirectConnect()) newWiz.setEnableDirectConnect(oldWiz.getEnableDirectConnect());

    const ui::DialogWindow& w = window();
    newWiz.setEnableWpad(w.isChecked(kEnableWpad));
    newWiz.setEnablePac(w.isChecked(kEnablePac));
    newWiz.setEnableInternalPacParser(w.isChecked(kExecutePac));
    newWiz.setEnableExternalPacParser(w.isChecked(kParsePac));
    newWiz.setEnableDPD(w.isChecked(kEnableDpd));

    // If unchecked, the new container has no user proxy, so a stored one is dropped; if checked,
    // an empty address or a port such as "0" keeps the page with the focus there.
    if (w.isChecked(kAddProxy)) {
        const std::u16string address = w.text(kProxyAddress);
        if (address.empty()) return _stayWithFocusOn(kProxyAddress);
        const std::optional<uint16> port = parsePortText(w.text(kProxyPort));
        if (!port) return _stayWithFocusOn(kProxyPort);
        QvContainer proxyContainer;
        WizardConfig proxy(proxyContainer);
        proxy.setType(kUserProxyType);
        proxy.setAddress(fromUiText(address));
        proxy.setPort(*port);
        newWiz.setUserProxy(proxyContainer);
    }
    const std::u16string server = w.text(kTcpServer);
    const std::u16string address = w.text(kTcpAddress);
    const std::u16string hostDns = w.text(kTcpHostDns);
    // The TCP fields are required in this order; the first empty one gets the focus.
    if (server.empty()) return _stayWithFocusOn(kTcpServer);
    if (address.empty()) return _stayWithFocusOn(kTcpAddress);
    if (hostDns.empty()) return _stayWithFocusOn(kTcpHostDns);
    // Nothing is written until every check has passed, so a rejected Next leaves the configuration
    // as it was.
    config.setTcpServer(fromUiText(server));
    config.setTcpIpv4Address(fromUiText(address));
    config.setTcpHostDns(fromUiText(hostDns));
    config.setWizConfig(newContainer);
    return kAdditionalTests;
}

int ConfigurationPage::onWizBack()
{
    // Aero reaches this page from the welcome page's configure link, Wizard97 from the mode page.
    return bySet(kWelcomeAero, kWizardMode97);
}

AdditionalTestsPage::AdditionalTestsPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, kAdditionalTests, 145, 146)
{
}

void AdditionalTestsPage::onInit()
{
    // Sets the UDP fields' enabled state from the template's check before the first activation.
    _enableUdpControls();
}

void AdditionalTestsPage::onSetActive()
{
    if (const auto& runner = _model.getAdvancedRunner()) {
        const WizardConfig config(runner->getConfig());
        ui::DialogWindow& w = window();
        w.setCheck(kTestUdp, config.getEnableUdpTest());
        w.setText(kUdpServer, toUiText(config.getUdpServer()));
        w.setText(kUdpAddress, toUiText(config.getUdpIpv4Address()));
        w.setText(kUdpHostDns, toUiText(config.getUdpHostDns()));
        w.setCheck(kTestDns, config.getEnableDnsTest());
        w.setCheck(kTestIpRanges, config.getEnableIpRangeTest());
    }
    _enableUdpControls();
    setButtons(ui::kButtonBack | ui::kButtonNext);
}

void AdditionalTestsPage::_enableUdpControls()
{
    ui::DialogWindow& w = window();
    const bool udp = w.isChecked(kTestUdp);
    for (const int id : {kUdpServerLabel, kUdpServer, kUdpAddressLabel, kUdpAddress, kUdpHostDnsLabel, kUdpHostDns})
        w.enable(id, udp);
}

void AdditionalTestsPage::onCommand(int controlId, ui::CommandCode)
{
    if (controlId == kTestUdp) _enableUdpControls();
}

int AdditionalTestsPage::onWizNext()
{
    const auto& runner = _model.getAdvancedRunner();
    if (!runner) return kStay;
    WizardConfig config(runner->getConfig());
    ui::DialogWindow& w = window();
    const bool udp = w.isChecked(kTestUdp);
    // The UDP fields are required only with the UDP test; when it is unchecked, their stored
    // values are kept.
    if (udp) {
        const std::u16string server = w.text(kUdpServer);
        const std::u16string address = w.text(kUdpAddress);
        const std::u16string hostDns = w.text(kUdpHostDns);
        for (const auto& [text, id] : {std::pair{&server, kUdpServer}, std::pair{&address, kUdpAddress},
                                       std::pair{&hostDns, kUdpHostDns}}) {
            if (text->empty()) {
                w.setFocus(id);
                return kStay;
            }
        }
        config.setUdpServer(fromUiText(server));
        config.setUdpIpv4Address(fromUiText(address));
        config.setUdpHostDns(fromUiText(hostDns));
    }
    // These flags are written before the product page check, so they stay stored even when that
    // check keeps the page.
    config.setEnableDnsTest(w.isChecked(kTestDns));
    config.setEnableIpRangeTest(w.isChecked(kTestIpRanges));
    config.setEnableUdpTest(udp);

    QvContainer wizContainer = config.getWizConfig();
    // DPD is read from the wizard switches the configuration page stored; with it on, Next needs
    // openProductPage to succeed.
    if (WizardConfig(wizContainer).getEnableDPD() && !_model.openProductPage()) return kStay;
    return kAdvancedProgress;
}

int AdditionalTestsPage::onWizBack()
{
    // Both sets go back to the configuration page.
    return kConfiguration;
}
