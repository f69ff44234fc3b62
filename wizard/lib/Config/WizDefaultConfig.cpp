/*
 * Fills a run's configuration from fixed values and the product settings in force, so registry or
 * test replacements of the servers reach the defaults.
 */
#include "wizard/lib/Config/WizDefaultConfig.h"

#include "runtime/Shared/Container/QvContainer.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace {

// Five minutes: 300000 / 1000 = 300 seconds.
constexpr int32 kDefaultTimeoutMs = 300000;
// The server types are labels handed to the tests as they stand.
constexpr QvChar kTcpServerType[] = u"ZUR";
constexpr QvChar kUdpServerType[] = u"ZID";

} // namespace

void writeDefaultConfig(QvContainer& container)
{
    // The switches get a container of their own because a view writes to the container it wraps;
    // set through config they would land at the top level, not inside "WizConfig".
    QvContainer switches;
    WizardConfig wizConfig(switches);
    wizConfig.setEnableDPD(true);
    wizConfig.setEnableWpad(true);
    wizConfig.setEnablePac(true);
    wizConfig.setEnableInternalPacParser(true);
    wizConfig.setEnableExternalPacParser(true);
    wizConfig.setEnableBrowserSearch(true);
    wizConfig.setEnableRegistrySearch(true);
    wizConfig.setEnableDirectConnect(true);

    // Taken once, so the TCP and UDP members come from one set of settings.
    const WizProductSettings product = getProductSettings();
    WizardConfig config(container);
    config.setWizConfig(switches);
    config.setTimeoutMs(kDefaultTimeoutMs);
    config.setTcpServer(kTcpServerType);
    config.setTcpIpv4Address(product.gatewayIpv4Address);
    config.setTcpHostDns(product.gatewayHostDns);
    config.setPorts({80, 443, 8200});
    config.setUdpServer(kUdpServerType);
    config.setUdpIpv4Address(product.udpServerIpv4Address);
    config.setUdpHostDns(product.udpServerHostDns);
    config.setUdpPorts({8200});
    config.setEnableDnsTest(true);
    config.setEnableUdpTest(true);
    config.setEnableIpRangeTest(true);
}
